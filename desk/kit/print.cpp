#include "print.h"

#include "clock.h"
#include "desk.h"
#include "local_db.h"
#include "platform.h"
#include "print_text.h"
#include "time_text.h"
#include "value.h"

#include <functional>
#include <limits>
#include <stdexcept>

#include <QBuffer>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace {

const QString kSettingsKey = QStringLiteral("print");
const QString kRoll = QStringLiteral("roll80");
const QString kProductWord = QStringLiteral("Halvora");

// The two faces of every print-out, loaded once per run.
struct PrintFonts
{
    QString regular;
    QString bold;
};
std::optional<PrintFonts> &loadedFonts()
{
    static std::optional<PrintFonts> fonts;
    return fonts;
}

QString loadFont(const QString &file)
{
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/") + file);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (id < 0 || families.isEmpty())
        throw std::runtime_error(
            (QStringLiteral("The print font ") + file + QStringLiteral(" is missing")).toStdString());
    return families.first();
}

QFont printFont(qreal size, bool bold)
{
    const PrintFonts &fonts = *loadedFonts();
    QFont font(bold ? fonts.bold : fonts.regular);
    font.setPointSizeF(size);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    // Unhinted outlines, so that widths scale exactly with the device's resolution.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

enum class Align { right, left, centre };

// Something painted inside a block, placed relative to the block's top-left corner.
struct Mark
{
    qreal top = 0;
    qreal bottom = 0;
    std::function<void(QPainter &painter, const QPointF &origin)> draw;
};

// A piece of the column that stays on one page when it fits on one. Marks are sorted by top.
struct Block
{
    qreal height = 0;
    QList<Mark> marks;
    bool blank = false; // only space: dropped at the top of a continued page
};

// Lines of text laid out for a cell: the marks (relative to the cell's top-left corner) and
// the height they take.
struct CellText
{
    QList<Mark> marks;
    qreal height = 0;
    qreal widest = 0;
};

// Builds the column of a document from top to bottom, in device units.
class Column
{
public:
    Column(QPaintDevice *device, qreal unit, qreal width)
        : m_device(device)
        , m_unit(unit)
        , m_width(width)
    { }

    qreal pt(qreal points) const { return points * m_unit; }
    QList<Block> &blocks() { return m_blocks; }

    // Lays text (which may hold line breaks) out in a cell of the given width. Every line is
    // aligned by absolute position: right means the cell's right edge, whatever the direction.
    CellText text(const QString &text, const QFont &font, qreal width, Align align) const
    {
        CellText cell;
        const QStringList paragraphs = text.split(u'\n');
        for (const QString &paragraph : paragraphs) {
            const QList<PrintTextLine> lines = layRtlParagraph(paragraph, font, width, m_device);
            for (const PrintTextLine &line : lines) {
                const qreal x = align == Align::right ? width - line.width
                    : align == Align::left            ? 0
                                                      : (width - line.width) / 2;
                const qreal top = cell.height;
                cell.marks.append(
                    { top, top + line.height(), [line, x, top](QPainter &painter, const QPointF &at) {
                         drawPrintLine(painter, line, at + QPointF(x, top));
                     } });
                cell.height += line.height();
                cell.widest = qMax(cell.widest, line.width);
            }
        }
        return cell;
    }

    void space(qreal points) { m_blocks.append({ pt(points), {}, true }); }

    // A black line 0.6 points thick across the column, centred in a band 16 points high.
    void divider()
    {
        const qreal band = pt(16);
        const qreal thickness = pt(0.6);
        const qreal width = m_width;
        Mark rule { band / 2 - thickness / 2, band / 2 + thickness / 2,
                    [band, thickness, width](QPainter &painter, const QPointF &at) {
                        painter.save();
                        painter.setPen(QPen(Qt::black, thickness, Qt::SolidLine, Qt::FlatCap));
                        painter.drawLine(
                            QLineF(at.x(), at.y() + band / 2, at.x() + width, at.y() + band / 2));
                        painter.restore();
                    } };
        m_blocks.append({ band, { rule }, false });
    }

    // Text across the column, one block per line of the text, so that a long text continues
    // on the next page between its lines.
    void paragraph(const QString &text, const QFont &font, Align align)
    {
        const QStringList paragraphs = text.split(u'\n');
        for (const QString &paragraph : paragraphs) {
            CellText cell = this->text(paragraph, font, m_width, align);
            m_blocks.append({ cell.height, cell.marks, false });
        }
    }

    // Titled lines kept together on one page when they fit on one (a prescription's drug with
    // its dose and instructions); a longer group continues between its lines.
    void group(const QString &title, const QFont &titleFont, const QStringList &lines, const QFont &lineFont)
    {
        Block block { 0, {}, false };
        auto add = [&](const QString &text, const QFont &font) {
            CellText cell = this->text(text, font, m_width, Align::right);
            place(block, cell, 0, block.height);
            block.height += cell.height;
        };
        add(title, titleFont);
        for (const QString &line : lines)
            add(line, lineFont);
        m_blocks.append(block);
    }

    // A row with one cell at each end: the right one as wide as its text, the left one in the
    // rest of the width; both centred on the row's height.
    void twoEnds(const QString &right, const QFont &rightFont, const QString &left, const QFont &leftFont)
    {
        const qreal gap = pt(8);
        const CellText measured = text(right, rightFont, m_width * 0.6, Align::right);
        const qreal rightWidth = measured.widest + pt(0.01); // room for rounding: the text keeps its lines
        const CellText rightCell = text(right, rightFont, rightWidth, Align::right);
        const qreal leftWidth = qMax(m_width - rightWidth - gap, pt(20));
        const CellText leftCell = text(left, leftFont, leftWidth, Align::left);
        const qreal height = qMax(rightCell.height, leftCell.height);
        Block row { height, {}, false };
        place(row, rightCell, m_width - rightWidth, (height - rightCell.height) / 2);
        place(row, leftCell, 0, (height - leftCell.height) / 2);
        m_blocks.append(sorted(row));
    }

    // An item line: the amount in a box of the amount column's width at the right edge, the
    // name with its detail under it in the rest, pushed to the left end.
    void item(const PrintLine &line, qreal amountWidth, qreal base)
    {
        const qreal pad = pt(2);
        const qreal inner = pt(6);
        const CellText amount = text(line.amount, printFont(base, true), amountWidth, Align::right);
        const qreal nameWidth = qMax(m_width - amountWidth - inner, pt(20));
        CellText name = text(line.name, printFont(base, false), nameWidth, Align::left);
        if (!line.detail.isEmpty()) {
            const CellText detail = text(line.detail, printFont(base - 1.5, false), nameWidth, Align::left);
            for (Mark mark : detail.marks) {
                mark.top += name.height;
                mark.bottom += name.height;
                const qreal shift = name.height;
                auto draw = mark.draw;
                mark.draw = [draw, shift](QPainter &painter, const QPointF &at) {
                    draw(painter, at + QPointF(0, shift));
                };
                name.marks << mark;
            }
            name.height += detail.height;
        }
        Block row { pad + qMax(amount.height, name.height) + pad, {}, false };
        place(row, amount, m_width - amountWidth, pad);
        place(row, name, 0, pad);
        m_blocks.append(sorted(row));
    }

private:
    static void place(Block &block, const CellText &cell, qreal x, qreal y)
    {
        for (const Mark &mark : cell.marks) {
            auto draw = mark.draw;
            block.marks.append(
                { mark.top + y, mark.bottom + y, [draw, x, y](QPainter &painter, const QPointF &at) {
                     draw(painter, at + QPointF(x, y));
                 } });
        }
    }

    static Block sorted(Block block)
    {
        std::stable_sort(block.marks.begin(), block.marks.end(),
                         [](const Mark &a, const Mark &b) { return a.top < b.top; });
        return block;
    }

    QPaintDevice *m_device;
    qreal m_unit;
    qreal m_width;
    QList<Block> m_blocks;
};

// A mark placed on a page: where its block's top-left corner stands, from the top of the
// page's column (above the page for the continued part of a split block).
struct PlacedMark
{
    const Mark *mark;
    qreal blockTop;
};

// Fills pages of the given column height with the blocks. A block that does not fit in what
// is left of a page starts the next one; a block taller than a whole page is split between
// its lines. Nothing is cut or dropped except
// blank space at the top of a continued page.
QList<QList<PlacedMark>> paginate(const QList<Block> &blocks, qreal pageHeight)
{
    QList<QList<PlacedMark>> pages(1);
    qreal y = 0;
    auto newPage = [&] {
        pages.append(QList<PlacedMark>());
        y = 0;
    };
    for (const Block &block : blocks) {
        if (block.blank && y == 0 && pages.size() > 1)
            continue;
        if (y > 0 && y + block.height > pageHeight) {
            if (block.blank) {
                newPage();
                continue;
            }
            if (block.height <= pageHeight)
                newPage();
        }
        if (y + block.height <= pageHeight) {
            for (const Mark &mark : block.marks)
                pages.last().append({ &mark, y });
            y += block.height;
            continue;
        }
        // Taller than a page: continue between its lines.
        qreal start = 0; // where the part on the current page begins inside the block
        for (const Mark &mark : block.marks) {
            if (y + mark.bottom - start > pageHeight && mark.top > start) {
                newPage();
                start = mark.top;
            }
            pages.last().append({ &mark, y - start });
        }
        y += block.height - start;
    }
    return pages;
}

void setPage(QPagedPaintDevice &device, const QPageSize &size)
{
    if (auto *printer = dynamic_cast<QPrinter *>(&device))
        printer->setFullPage(true); // the layout draws its own margins
    device.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
}

} // namespace

DeskPrint::DeskPrint(Desk &desk)
    : desk(desk)
{ }

QVariantMap DeskPrint::settings() const
{
    const std::optional<QVariantMap> stored = desk.db().getJson(kSettingsKey);
    if (stored)
        return *stored;
    return { { QStringLiteral("paper"), kRoll }, { QStringLiteral("auto"), false } };
}

void DeskPrint::save(const QVariantMap &settings)
{
    desk.db().putJson(kSettingsKey, settings);
}

QCoro::Task<std::optional<QString>> DeskPrint::pickPrinter(QPointer<QWidget> context) const
{
    Desk *owner = &desk; // this object may be a temporary of the caller's
    PrintService *service = Platform::printing();
    if (!service)
        throw PrintError(QStringLiteral("الطباعة غير متاحة على هذا الجهاز."));
    const std::optional<PrinterRef> chosen = co_await service->pickPrinter(context.data());
    if (!chosen)
        co_return std::nullopt;
    DeskPrint after(*owner);
    QVariantMap settings = after.settings();
    settings.insert(
        QStringLiteral("printer"),
        QVariantMap { { QStringLiteral("url"), chosen->url }, { QStringLiteral("name"), chosen->name } });
    after.save(settings);
    co_return chosen->name;
}

QString printJobName(const QString &kind, const QString &patient, const std::optional<QDateTime> &date)
{
    const QDate day = (date && date->isValid() ? *date : Clock::now()).toLocalTime().date();
    QStringList parts;
    for (const QString &part : { kind.trimmed(), patient.trimmed(), day.toString(Qt::ISODate) }) {
        if (!part.isEmpty())
            parts << part;
    }
    return safeFileName(parts.join(QStringLiteral(" - ")));
}

QString safeFileName(const QString &text)
{
    constexpr qsizetype longest = 120;
    QString name;
    name.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Direction overrides and isolates could make the name read otherwise than it is.
        const bool direction = (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
        // The print dialog takes what follows a dot for an extension and drops it.
        const bool refused
            = c.category() == QChar::Other_Control || direction || QStringView(u"/\\:*?\"<>|.").contains(c);
        const QChar kept = refused || c.isSpace() ? QChar(u' ') : c;
        if (kept == u' ' && (name.isEmpty() || name.endsWith(u' ')))
            continue;
        name += kept;
    }
    if (name.size() > longest) {
        name.truncate(longest);
        if (name.back().isHighSurrogate())
            name.chop(1);
    }
    if (name.endsWith(u' '))
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("طباعة") : name;
}

QCoro::Task<void> DeskPrint::print(PrintDoc doc, std::optional<QString> paper,
                                   QPointer<QWidget> context) const
{
    // Everything is read before the first suspension: this object may be a temporary.
    const DeskPrint printer(desk);
    const QVariantMap settings = printer.settings();
    const QString paperText = paper ? *paper : s(settings.value(QStringLiteral("paper")));
    const PageRenderer render
        = [printer, doc, paperText](QPagedPaintDevice &device) { printer.paint(doc, paperText, device); };
    PrintService *service = Platform::printing();
    if (!service)
        throw PrintError(QStringLiteral("الطباعة غير متاحة على هذا الجهاز."));
    const QString jobName = safeFileName(doc.jobName.isEmpty() ? doc.title : doc.jobName);

    const QVariant saved = settings.value(QStringLiteral("printer"));
    if (saved.typeId() == QMetaType::QVariantMap) {
        const QVariantMap target = saved.toMap();
        const PrinterRef ref { s(target.value(QStringLiteral("url"))),
                               s(target.value(QStringLiteral("name"))) };
        if (!ref.url.isEmpty()) {
            const PrintResult direct = service->printDirect(ref, jobName, render);
            if (direct.outcome == PrintOutcome::printed)
                co_return;
        }
    }
    const PrintResult result = co_await service->printWithDialog(context.data(), jobName, render);
    if (result.outcome == PrintOutcome::failed)
        throw PrintError(result.reason.isEmpty() ? QStringLiteral("تعذّرت الطباعة.") : result.reason);
}

QByteArray DeskPrint::build(const PrintDoc &doc, const std::optional<QString> &paper) const
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(1200);
        writer.setTitle(doc.title);
        writer.setCreator(kProductWord);
        paint(doc, paperOf(paper), writer);
    }
    return buffer.data();
}

QString DeskPrint::paperOf(const std::optional<QString> &paper) const
{
    return paper ? *paper : s(settings().value(QStringLiteral("paper")));
}

PageFormat DeskPrint::_format(const QString &paper)
{
    if (paper == QLatin1String("a4"))
        return { 595.28, 841.89, 56.69 };
    if (paper == QLatin1String("a5"))
        return { 419.53, 595.28, 56.69 };
    return { 226.77, std::nullopt, 11.34 };
}

void DeskPrint::_fonts()
{
    if (loadedFonts())
        return;
    loadedFonts() = PrintFonts { loadFont(QStringLiteral("IBMPlexSansArabic_400Regular.ttf")),
                                 loadFont(QStringLiteral("IBMPlexSansArabic_700Bold.ttf")) };
}

void DeskPrint::paint(const PrintDoc &doc, const QString &paper, QPagedPaintDevice &device) const
{
    _fonts();
    const PageFormat format = _format(paper);
    const qreal base = paper == kRoll ? 8.5 : 10.5;
    const qreal amountColumn = paper == kRoll ? 58 : 90;
    const qreal unit = device.logicalDpiY() / 72.0; // device units per point
    Column column(&device, unit, (format.width - 2 * format.margin) * unit);
    const qreal small = base - 1;

    // The clinic's header.
    const QVariantMap &workspace = desk.workspace;
    column.paragraph(s(workspace.value(QStringLiteral("name"))), printFont(base + 5, true), Align::centre);
    QStringList place;
    for (const QString &key : { QStringLiteral("city"), QStringLiteral("address") }) {
        const QString value = s(workspace.value(key));
        if (!value.isEmpty())
            place << value;
    }
    if (!place.isEmpty())
        column.paragraph(place.join(QStringLiteral(" - ")), printFont(small, false), Align::centre);
    const QString phone = s(workspace.value(QStringLiteral("phone")));
    if (!phone.isEmpty())
        column.paragraph(phone, printFont(small, false), Align::centre);
    column.space(6);
    column.divider();

    // Date and title, then the party.
    const QDateTime moment = doc.date && doc.date->isValid() ? *doc.date : Clock::now().toLocalTime();
    QString title = doc.title;
    if (doc.number && !doc.number->isEmpty())
        title += QStringLiteral("  ") + *doc.number;
    column.twoEnds(dateFmt(moment, true), printFont(small, false), title, printFont(base, true));
    if (doc.party && !doc.party->isEmpty())
        column.paragraph(*doc.party, printFont(base, false), Align::right);
    column.divider();

    for (const PrintLine &line : doc.lines)
        column.item(line, amountColumn * unit, base);

    for (const PrintSection &section : doc.sections) {
        column.space(4);
        column.group(section.title, printFont(base + 1, true), section.lines, printFont(base - 0.5, false));
    }

    if (!doc.totals.isEmpty()) {
        column.divider();
        for (qsizetype k = 0; k < doc.totals.size(); ++k) {
            const bool last = k == doc.totals.size() - 1;
            const PrintTotal &total = doc.totals[k];
            column.twoEnds(total.amount, printFont(last ? base + 3 : base, last), total.label,
                           printFont(base, last));
        }
    }

    if (doc.note && !doc.note->isEmpty()) {
        column.space(6);
        column.paragraph(*doc.note, printFont(small, false), Align::right);
    }

    column.space(8);
    QString footer = s(settings().value(QStringLiteral("footer")));
    if (footer.isEmpty())
        footer = s(desk.account.value(QStringLiteral("receipt_note")));
    if (!footer.isEmpty())
        column.paragraph(footer, printFont(small, false), Align::centre);
    column.paragraph(kProductWord, printFont(base - 2, false), Align::centre);

    // Pages: the roll is one page as long as its content; a sheet continues on further pages.
    const qreal margin = format.margin * unit;
    const qreal pageHeight
        = format.height ? (*format.height - 2 * format.margin) * unit : std::numeric_limits<qreal>::max();
    const QList<QList<PlacedMark>> pages = paginate(column.blocks(), pageHeight);
    qreal contentHeight = 0;
    for (const Block &block : column.blocks())
        contentHeight += block.height;
    const QSizeF paperSize(format.width,
                           format.height ? *format.height : contentHeight / unit + 2 * format.margin);
    setPage(device,
            format.height ? QPageSize(paperSize, QPageSize::Point)
                          : QPageSize(paperSize, QPageSize::Point, QString(), QPageSize::ExactMatch));

    QPainter painter;
    if (!painter.begin(&device))
        throw PrintError(QStringLiteral("تعذّر بدء الطباعة."));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::black);
    for (qsizetype k = 0; k < pages.size(); ++k) {
        if (k > 0 && !device.newPage()) {
            painter.end();
            throw PrintError(QStringLiteral("تعذّرت إضافة صفحة."));
        }
        for (const PlacedMark &placed : pages[k])
            placed.mark->draw(painter, QPointF(margin, margin + placed.blockTop));
    }
    if (!painter.end())
        throw PrintError(QStringLiteral("تعذّر إنهاء الطباعة."));
}
