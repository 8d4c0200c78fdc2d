/*
 * Holds what the user has chosen on the chart (teeth, faces per tooth and for all teeth, status,
 * jaw, price, view), builds the tool widgets over it and records dental codes. Taps, chips and
 * buttons change this state first and then ask the chart to refresh, while refreshTools() brings
 * the widgets back in line with it. A code button leads to add(), which gathers the choices into
 * one write and then ignores further presses until drawn() reports a load at least as new as that
 * write.
 */
#include "dental_chart_state.h"

#include "buttons.h"
#include "clinic/clinic_error.h"
#include "clinic/repo.h"
#include "dental_chart.h"
#include "dental_code_button.h"
#include "dental_codes_data.h"
#include "dental_data.h"
#include "dental_wrap_box.h"
#include "digits.h"
#include "digits_formatter.h"
#include "flow_layout.h"
#include "live.h"
#include "money.h"
#include "mouth_slot.h"
#include "pill.h"
#include "segmented.h"
#include "text.h"
#include "theme.h"
#include "toast.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace DentalTools {

// A round chip of one face letter; on while its letter is among the chosen faces.
class FaceChip : public QAbstractButton
{
public:
    // Being checkable, the chip flips itself on a press and emits toggled, which _tools() turns
    // into a change of the shared faces.
    FaceChip(const QString &letter, const QString &name, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(letter);
        setToolTip(name);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(32, 32);
        setObjectName(QStringLiteral("faceChip_") + letter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Drawn one pixel inside the widget, a 30 pixel circle in a 32 pixel square, because the
        // outline is centred on the edge and would otherwise be cut off.
        const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(DentalChartState::selectionBlue());
        } else {
            painter.setPen(QPen(Theme::outline, 1));
            painter.setBrush(Qt::white);
        }
        painter.drawEllipse(circle);
        painter.setPen(isChecked() ? QColor(Qt::white) : Theme::ink);
        painter.setFont(bodyFont(13, 600));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

Text *caption(const QString &words)
{
    return new Text(words, ts(12, { .c = Theme::secondary, .w = 600 }));
}

// An appliance code is one that orthoKind() gives a kind for; an empty kind means any other code.
bool isOrtho(const QString &code)
{
    return !orthoKind(code).isEmpty();
}

} // namespace DentalTools

DentalChartState::DentalChartState(DentalChart &chart)
    : m_chart(chart)
{ }

QColor DentalChartState::selectionBlue()
{
    return { 0x1e, 0x54, 0xe6 };
}

// Empty until _tools() has made the price field, so add() then records without a typed price.
QString DentalChartState::price() const
{
    return m_price ? m_price->text() : QString();
}

// Deselecting a tooth also drops the faces picked on it, so choosing it again starts with the
// shared faces alone. The list keeps the order of selection, which the pills and the toast follow.
void DentalChartState::toggle(int tooth)
{
    if (selected.contains(tooth)) {
        selected.removeAll(tooth);
        pickedFaces.remove(tooth);
    } else {
        selected << tooth;
    }
    m_chart.refresh();
}

// Picking a face selects its tooth as well, but taking the last face away leaves the tooth
// selected.
void DentalChartState::pickSurface(int tooth, const QString &face)
{
    if (!selected.contains(tooth))
        selected << tooth;
    QSet<QString> &picked = pickedFaces[tooth];
    if (picked.contains(face))
        picked.remove(face);
    else
        picked.insert(face);
    // Teeth without a picked face have no entry in the map. The reference into the map is not used
    // after this removal, which would leave it dangling.
    if (picked.isEmpty())
        pickedFaces.remove(tooth);
    m_chart.refresh();
}

// Joins the faces chosen for all teeth with those picked on this one, each letter once and in the
// order of faceNames(), whatever the order of the taps. With one face on for all and another
// picked on tooth 16, tooth 16 gets two letters and tooth 17 gets one.
QString DentalChartState::surfacesOf(int tooth) const
{
    QString letters;
    const QSet<QString> picked = pickedFaces.value(tooth);
    for (const auto &[letter, name] : faceNames())
        if (faces.contains(letter) || picked.contains(letter))
            letters += letter;
    return letters;
}

void DentalChartState::setMode(const QString &next)
{
    // Anything but a request for 3D while a mouth view is set becomes the flat view, and this
    // settled value is what gets stored, not the one asked for.
    mode = next == QStringLiteral("3d") && MouthSlot::isSet() ? QStringLiteral("3d") : QStringLiteral("2d");
    m_chart.refresh();
    try {
        storeDentalMode(m_chart.cl(), mode);
    } catch (const std::exception &) {
        // The choice still holds for this chart; only the next chart opens in the flat view.
    }
}

void DentalChartState::add(const QString &code)
{
    // One write at a time: a second press, such as a double click, would otherwise record the same
    // items again.
    if (m_recording)
        return;
    // Each selected tooth gets an entry, with an empty text when no face applies to it.
    QMap<int, QString> facesPerTooth;
    for (int tooth : selected)
        facesPerTooth.insert(tooth, surfacesOf(tooth));
    // A blank field stays without a value, which is different from a typed 0. Digits are turned
    // into Latin ones before the text is read as a number.
    std::optional<double> typedPrice;
    const QString typed = price().trimmed();
    if (!typed.isEmpty())
        typedPrice = n(latinDigits(typed));
    // Copied before the write, so the toast names the teeth that were recorded even if the
    // selection changes meanwhile.
    const QList<int> teeth = selected;

    m_recording = true;
    LiveBase *live = m_chart.live();
    // Compared after the write to tell whether it made the live data load again.
    const int before = live ? live->generation() : 0;
    int written = 0;
    try {
        written = DentalWork(m_chart.cl())
                      .addDental(m_chart.pid(), teeth, code, jaw, typedPrice, status, facesPerTooth,
                                 m_chart.visitId());
    } catch (const ClinicError &error) {
        // A failed write lets presses through again and leaves teeth, faces and price as they
        // were, so the same code can be tried once more.
        m_recording = false;
        toast(&m_chart, error.message(), true);
        return;
    } catch (const std::exception &error) {
        m_recording = false;
        toast(&m_chart, QString::fromUtf8(error.what()), true);
        return;
    }

    // A code missing from the table counts as not general, so its toast lists the teeth.
    const std::optional<DentalCode> entry = dentalCode(code);
    const bool general = entry && entry->isGeneral;
    QString place;
    // Tested before the general case, because an appliance may also be a general code and its
    // toast must name the chosen jaw. Any jaw other than upper or lower reads as the whole mouth.
    if (DentalTools::isOrtho(code)) {
        place = jaw == QStringLiteral("upper") ? QStringLiteral("الفك العلوي")
            : jaw == QStringLiteral("lower")   ? QStringLiteral("الفك السفلي")
                                               : QStringLiteral("كامل الفم");
    } else if (general) {
        place = QStringLiteral("كامل الفم");
    } else {
        QStringList numbers;
        for (int tooth : teeth)
            numbers << QString::number(tooth);
        place = numbers.join(QStringLiteral("، "));
    }
    QString message = dentalLabel(code) + QStringLiteral(" · ") + place;
    if (written > 1)
        message += QStringLiteral(" (") + QString::number(written) + QLatin1Char(')');
    toast(&m_chart, message);

    // Faces and price belong to one tooth procedure and are emptied for the next, while the teeth
    // stay selected so that several codes can be recorded on them. A general code leaves all of
    // these untouched.
    if (!general) {
        faces.clear();
        pickedFaces.clear();
        if (m_price)
            m_price->clear();
        m_chart.refresh();
    }
    // Presses stay ignored until the chart has drawn the load that follows this write.
    if (!live || live->generation() == before || m_drawnGeneration >= live->generation()) {
        // Nothing to wait for: there is no live data, the write started no new load, or that load
        // was already drawn during the write or the refresh above.
        m_recording = false;
        m_waitGeneration = -1;
    } else {
        // With generation 4 before the write and 5 after it, and only 4 drawn, presses wait until
        // drawn() is called with 5 or more.
        m_waitGeneration = live->generation();
    }
}

// The generation is noted even when nothing waits, since add() reads it to see whether its load
// was drawn before it could begin waiting. A later generation than the awaited one also ends the
// wait.
void DentalChartState::drawn(int generation)
{
    m_drawnGeneration = generation;
    if (m_recording && m_waitGeneration >= 0 && generation >= m_waitGeneration) {
        m_recording = false;
        m_waitGeneration = -1;
    }
}

// Clears the faces shared by all teeth too, but keeps price, status and jaw.
void DentalChartState::clearSelection()
{
    selected.clear();
    pickedFaces.clear();
    faces.clear();
    m_chart.refresh();
}

// Returns a box without a parent; the layout it is added to takes it over. The extra widget, if
// given, sits beside the title.
QWidget *DentalChartState::group(const QString &title, const QStringList &codes, QWidget *extra)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(DentalTools::caption(title));
    if (extra)
        head->addWidget(extra);
    head->addStretch(1);
    column->addLayout(head);
    FlowLayout *line = nullptr;
    QWidget *buttons = WrapBox::withFlow(&line, 6);
    // Each button keeps its own copy of the code, because the list passed in may be gone by the
    // time it is pressed.
    for (const QString &code : codes)
        line->addWidget(new CodeButton(
            code, [this, code] { add(code); }, buttons));
    column->addWidget(buttons);
    return box;
}

// Built on the first call and handed back unchanged afterwards, so typed text and widget state
// outlive redraws. The caller places the widget.
QWidget *DentalChartState::_tools()
{
    if (m_tools)
        return m_tools;
    m_tools = new QWidget;
    m_tools->setObjectName(QStringLiteral("chartTools"));
    auto *column = new QVBoxLayout(m_tools);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // 1. The selected teeth, or the line that says none is.
    m_selection = WrapBox::withFlow(&m_selectionLine, 6);
    m_selection->setObjectName(QStringLiteral("selectionLine"));
    m_clear = Buttons::text(QStringLiteral("إلغاء التحديد"));
    QObject::connect(m_clear, &QAbstractButton::clicked, &m_chart, [this] { clearSelection(); });
    m_selectionLine->addWidget(m_clear);
    column->addWidget(m_selection);
    m_nothingSelected = new Text(QStringLiteral("لم تحدد سناً بعد — إجراءات كامل الفم والتقويم متاحة دائماً."),
                                 ts(13, { .c = Theme::secondary }));
    m_nothingSelected->setMode(Text::Mode::Wrap);
    column->addWidget(m_nothingSelected);

    // 2. Status, faces and price.
    FlowLayout *options = nullptr;
    QWidget *optionsBox = WrapBox::withFlow(&options, 12);
    m_status = new Segmented({ { QStringLiteral("planned"), QStringLiteral("مخطط") },
                               { QStringLiteral("done"), QStringLiteral("أُنجز اليوم") },
                               { QStringLiteral("existing"), QStringLiteral("موجود سابقاً") } });
    m_status->setObjectName(QStringLiteral("statusSelector"));
    m_status->setValue(status);
    // No refresh is needed here: the selector already shows the choice, and add() reads it at the
    // next press.
    QObject::connect(m_status, &Segmented::activated, &m_chart, [this](const QString &key) { status = key; });
    options->addWidget(m_status);
    auto *chips = new QWidget;
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 4, 0, 4);
    chipRow->setSpacing(6);
    for (const auto &[letter, name] : faceNames()) {
        auto *chip = new DentalTools::FaceChip(letter, name, chips);
        const QString key = letter;
        QObject::connect(chip, &QAbstractButton::toggled, &m_chart, [this, key](bool on) {
            // A chip that already agrees with the set changes nothing, so no redraw is asked for.
            if (on == faces.contains(key))
                return;
            if (on)
                faces.insert(key);
            else
                faces.remove(key);
            m_chart.refresh();
        });
        m_chips.insert(letter, chip);
        chipRow->addWidget(chip);
    }
    options->addWidget(chips);
    auto *priceBox = new QWidget;
    auto *priceRow = new QHBoxLayout(priceBox);
    priceRow->setContentsMargins(0, 0, 0, 0);
    priceRow->setSpacing(6);
    m_price = new QLineEdit(priceBox);
    m_price->setObjectName(QStringLiteral("dentalPrice"));
    m_price->setFixedWidth(150);
    m_price->setPlaceholderText(QStringLiteral("السعر (اختياري)"));
    m_price->setValidator(new DigitsFormatter(m_price));
    priceRow->addWidget(m_price);
    priceRow->addWidget(new Text(Money::symbol(), ts(13, { .c = Theme::secondary }), priceBox));
    options->addWidget(priceBox);
    column->addWidget(optionsBox);

    // 3. Findings and procedures, for the selected teeth: their buttons are made when a tooth
    // is first selected (refreshTools), since nothing is selected when the chart opens.
    m_toothGroups = new QWidget;
    auto *toothGroups = new QVBoxLayout(m_toothGroups);
    toothGroups->setContentsMargins(0, 0, 0, 0);
    toothGroups->setSpacing(column->spacing());
    column->addWidget(m_toothGroups);
    QStringList orthodontic, wholeMouth;
    // Appliances are kept out of the whole-mouth list because they have their own group beside the
    // jaw selector; a general one would otherwise appear twice.
    for (const DentalCode &code : dentalCodes()) {
        if (code.isGeneral && !DentalTools::isOrtho(code.code))
            wholeMouth << code.code;
    }
    for (const auto &[code, kind] : orthoKinds())
        orthodontic << code;

    // 4. Orthodontics, with the jaw of the next appliance.
    m_jaw = new Segmented({ { QStringLiteral("both"), QStringLiteral("الفكّان") },
                            { QStringLiteral("upper"), QStringLiteral("العلوي") },
                            { QStringLiteral("lower"), QStringLiteral("السفلي") } });
    m_jaw->setObjectName(QStringLiteral("jawSelector"));
    m_jaw->setValue(jaw);
    QObject::connect(m_jaw, &Segmented::activated, &m_chart, [this](const QString &key) { jaw = key; });
    column->addWidget(group(QStringLiteral("تقويم أسنان"), orthodontic, m_jaw));

    // 5. The whole mouth.
    column->addWidget(group(QStringLiteral("كامل الفم"), wholeMouth));
    // Must come last: refreshTools() checks only m_tools, which is set at the start, and then uses
    // the pills' line, the tooth groups and both selectors.
    refreshTools();
    return m_tools;
}

void DentalChartState::refreshTools()
{
    // The state can change before the tools exist; _tools() calls this again once they are built.
    if (!m_tools)
        return;
    QStringList wordsOfPills;
    for (int tooth : std::as_const(selected)) {
        QString words = QString::number(tooth);
        const QString letters = surfacesOf(tooth);
        if (!letters.isEmpty())
            words += QStringLiteral(" · ") + letters;
        wordsOfPills << words;
    }
    // The pills are made again only when what they read changed.
    if (wordsOfPills != m_selectionWords || m_selectionPills.size() != wordsOfPills.size()) {
        // Taken out of the layout at once, since deleteLater() keeps the old pill alive until
        // control returns to the event loop.
        for (QWidget *pill : std::as_const(m_selectionPills)) {
            m_selectionLine->removeWidget(pill);
            pill->deleteLater();
        }
        m_selectionPills.clear();
        // Removed and added again after the new pills, so that the clear button stays at the end
        // of the line.
        m_selectionLine->removeWidget(m_clear);
        for (const QString &words : std::as_const(wordsOfPills)) {
            auto *pill = new Pill(words, selectionBlue(), m_selection);
            pill->setObjectName(QStringLiteral("selectedTooth"));
            m_selectionLine->addWidget(pill);
            m_selectionPills << pill;
        }
        m_selectionLine->addWidget(m_clear);
        m_selectionWords = wordsOfPills;
    }
    const bool any = !selected.isEmpty();
    m_selection->setVisible(any);
    m_nothingSelected->setVisible(!any);
    // The empty layout marks that the groups were not made yet. Once made they stay, and are only
    // hidden while no tooth is selected.
    if (any && m_toothGroups->layout()->count() == 0) {
        QStringList findings, procedures;
        for (const DentalCode &code : dentalCodes()) {
            // A finding goes to the first group even if it is general as well; other general codes
            // are skipped, as they do not depend on a selected tooth.
            if (code.isFinding)
                findings << code.code;
            else if (!code.isGeneral)
                procedures << code.code;
        }
        m_toothGroups->layout()->addWidget(group(QStringLiteral("ما وجدته"), findings));
        m_toothGroups->layout()->addWidget(group(QStringLiteral("الإجراءات"), procedures));
        // Tab reaches them where they stand, after the price and before the orthodontics.
        QWidget *before = m_price;
        for (CodeButton *button : m_toothGroups->findChildren<CodeButton *>()) {
            // Builds a chain, price to first button, first to second and so on, each link starting
            // from the button just placed.
            QWidget::setTabOrder(before, button);
            before = button;
        }
    }
    m_toothGroups->setVisible(any);
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it) {
        // Checking a chip from code also emits toggled; blocking it keeps the chips' handler,
        // which can ask for another refresh, out of this one.
        const QSignalBlocker quiet(it.value());
        it.value()->setChecked(faces.contains(it.key()));
    }
    m_status->setValue(status);
    m_jaw->setValue(jaw);
    // Pills added or removed can change how many rows the line wraps into, so the surrounding
    // layout is told to measure it again.
    m_selection->updateGeometry();
}
