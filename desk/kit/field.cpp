#include "field.h"

#include "digits_formatter.h"
#include "text.h"
#include "theme.h"

#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>
#include <QVBoxLayout>

namespace {

// Whether the text holds a letter that reads against the page's direction: a Latin letter on a
// right-to-left page, an Arabic or Hebrew one on a left-to-right page.
bool holdsLettersAgainst(const QString &text, Qt::LayoutDirection page)
{
    for (const char32_t c : text.toUcs4()) {
        const QChar::Direction direction = QChar::direction(c);
        const bool rightToLeft = direction == QChar::DirR || direction == QChar::DirAL;
        if (page == Qt::RightToLeft ? direction == QChar::DirL : rightToLeft)
            return true;
    }
    return false;
}

} // namespace

Text *fieldLabel(const QString &label, QWidget *parent)
{
    auto *text = new Text(label, ts(13, { .w = 500 }), parent);
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return text;
}

Field::Field(const QString &label, const FieldOptions &options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // An input without a label (one of a row under a caption) takes no room for one.
    Text *labelText = fieldLabel(label, this);
    labelText->setVisible(!label.isEmpty());
    column->addWidget(labelText);

    const bool multiline = !options.number && (options.multiline || options.lines > 1);
    if (multiline) {
        // A rich-text edit kept to plain text: its document lays every paragraph out in the
        // paragraph's own direction and aligns it to that direction's side.
        m_area = new QTextEdit(this);
        m_area->setAcceptRichText(false);
        m_area->setFont(bodyFont(14.5));
        m_area->setPlaceholderText(options.hint);
        m_area->setTabChangesFocus(true);
        m_area->setLineWrapMode(QTextEdit::WidgetWidth);
        m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_maxLines = options.lines <= 1 ? 8 : 4 * options.lines;
        m_shownLines = std::max(1, options.lines);
        orientParagraphs();
        connect(m_area, &QTextEdit::textChanged, this, [this] {
            orientParagraphs();
            fitHeight();
            const QString value = m_area->toPlainText();
            if (m_options.onChanged)
                m_options.onChanged(value);
            Q_EMIT changed(value);
        });
        m_area->installEventFilter(this);
        column->addWidget(m_area);
        fitHeight();
    } else {
        m_line = new QLineEdit(this);
        m_line->setFont(bodyFont(14.5));
        m_line->setPlaceholderText(options.hint);
        if (options.number) {
            m_line->setValidator(new DigitsFormatter(m_line));
            // Numbers are typed and read left to right.
            m_line->setLayoutDirection(Qt::LeftToRight);
            m_line->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        }
        connect(m_line, &QLineEdit::textChanged, this, [this](const QString &value) {
            if (m_options.onChanged)
                m_options.onChanged(value);
            Q_EMIT changed(value);
        });
        connect(m_line, &QLineEdit::returnPressed, this, [this] {
            const QString value = m_line->text();
            if (m_options.onSubmitted)
                m_options.onSubmitted(value);
            Q_EMIT submitted(value);
        });
        if (!options.suffix.isEmpty()) {
            m_suffix = new Text(options.suffix, ts(14, { .c = Theme::secondary }), m_line);
            m_suffix->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_line->installEventFilter(this);
            placeSuffix();
        }
        column->addWidget(m_line);
    }
}

QWidget *Field::input() const
{
    return m_line ? static_cast<QWidget *>(m_line) : static_cast<QWidget *>(m_area);
}

QString Field::text() const
{
    return m_line ? m_line->text() : m_area->toPlainText();
}

void Field::setText(const QString &text)
{
    if (m_line) {
        m_line->setText(text);
        return;
    }
    m_area->setPlainText(text);
}

void Field::orientParagraphs()
{
    if (!m_area)
        return;
    // The document lays each paragraph out in the direction of its first letter and aligns it
    // to that side; a paragraph without letters would fall back to left to right. While the text
    // holds no letter against the page, every paragraph reads as the page instead, so that an
    // empty input, an empty line and a line of numbers start at the page's side. The direction
    // is an option of the document's layout, not of its text: it takes no part in undo.
    const Qt::LayoutDirection page = layoutDirection();
    const Qt::LayoutDirection wanted
        = holdsLettersAgainst(m_area->toPlainText(), page) ? Qt::LayoutDirectionAuto : page;
    QTextDocument *document = m_area->document();
    QTextOption option = document->defaultTextOption();
    if (option.textDirection() == wanted)
        return;
    option.setTextDirection(wanted);
    document->setDefaultTextOption(option);
}

void Field::fitHeight()
{
    if (!m_area)
        return;
    // Visual lines of the wrapped text at the current width (the size asks the document's
    // layout to finish the whole text first).
    int lines = 0;
    const QTextDocument *document = m_area->document();
    document->documentLayout()->documentSize();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    const int wanted = std::clamp(lines, std::max(1, m_options.lines), m_maxLines);
    m_shownLines = wanted;
    const qreal lineHeight = QFontMetricsF(m_area->font()).lineSpacing();
    const QMargins margins = m_area->contentsMargins();
    const int height = std::ceil(wanted * lineHeight + 2 * document->documentMargin() + margins.top()
                                 + margins.bottom() + 10);
    m_area->setFixedHeight(height);
}

void Field::placeSuffix()
{
    if (!m_suffix || !m_line)
        return;
    const QSize hint = m_suffix->sizeHint();
    const bool rtl = m_line->layoutDirection() == Qt::RightToLeft;
    const int x = rtl ? 12 : m_line->width() - hint.width() - 12;
    m_suffix->setGeometry(x, (m_line->height() - hint.height()) / 2, hint.width(), hint.height());
    QMargins margins = m_line->textMargins();
    if (rtl)
        margins.setLeft(hint.width() + 8);
    else
        margins.setRight(hint.width() + 8);
    m_line->setTextMargins(margins);
}

bool Field::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_line && event->type() == QEvent::Resize)
        placeSuffix();
    if (watched == m_area && event->type() == QEvent::Resize)
        fitHeight();
    return QWidget::eventFilter(watched, event);
}

void Field::changeEvent(QEvent *event)
{
    // Paragraphs without letters of their own start at the page's side.
    if (event->type() == QEvent::LayoutDirectionChange)
        orientParagraphs();
    QWidget::changeEvent(event);
}

void Field::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    fitHeight();
    if (m_options.autofocus)
        input()->setFocus(Qt::OtherFocusReason);
}
