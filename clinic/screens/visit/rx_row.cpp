/*
 * Edits one line of a prescription through five inputs and offers matching drugs under the name.
 * Each input writes into the shared RxLineDraft at every change, so the draft is current without a
 * save step. Typing a name runs search, which fills the suggestion box; a click or the list cursor
 * calls pick, which copies the drug into the draft, closes the box and moves on to the dose. The
 * suggestions, the box's entries and the cursor's list go by the same index, and showSuggestions
 * keeps them in step.
 */
#include "rx_row.h"

#include "buttons.h"
#include "dir_of.h"
#include "ensure_visible.h"
#include "icons.h"
#include "list_cursor.h"
#include "text.h"
#include "theme.h"
#include "visit_data.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace {

// A null value stays a null QString, distinct from an empty text; toRow passes strength and form
// on unchanged.
QString textOrNull(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

// One entry of the suggestion box: the drug's name and strength, its form at the end. The
// box keeps its entries and shows new drugs in them.
class SuggestionEntry : public QPushButton
{
public:
    explicit SuggestionEntry(QWidget *parent)
        : QPushButton(parent)
        , m_name(new Text({}, ts(13, { .w = 500 }), this))
        , m_form(new Text({}, ts(12, { .c = Theme::muted }), this))
    {
        setObjectName(QStringLiteral("drugSuggestion"));
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        // A click on an entry must not take the focus from the name input.
        setFocusPolicy(Qt::NoFocus);
        setMinimumHeight(34);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 4, 10, 4);
        row->setSpacing(12);
        // The labels let the mouse through, so hovering over or clicking on them counts for the
        // button.
        m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_form->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_name, 1);
        row->addWidget(m_form);
    }

    void show(const Row &drug)
    {
        const QString text = VisitRecord::drugText(drug);
        setAccessibleName(text);
        m_name->setText(text);
        m_name->setTextDirection(dirOf(s(drug.value(QStringLiteral("name")))));
        m_form->setText(s(drug.value(QStringLiteral("form_label"))));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPushButton::paintEvent(event);
        if (ListCursor::isSelected(this)) {
            QPainter painter(this);
            ListCursor::paintSelection(&painter, QRectF(rect()), 6);
        }
    }

private:
    Text *m_name;
    Text *m_form;
};

} // namespace

std::shared_ptr<RxLineDraft> RxLineDraft::from(const Row &line)
{
    auto draft = std::make_shared<RxLineDraft>();
    const QVariant drugId = line.value(QStringLiteral("drug_id"));
    draft->drugId = drugId.isNull() ? QString() : s(drugId);
    draft->name = s(line.value(QStringLiteral("name")));
    draft->dose = s(line.value(QStringLiteral("dose")));
    draft->frequency = s(line.value(QStringLiteral("frequency")));
    draft->duration = s(line.value(QStringLiteral("duration")));
    draft->instructions = s(line.value(QStringLiteral("instructions")));
    draft->strength = textOrNull(line.value(QStringLiteral("strength")));
    draft->form = textOrNull(line.value(QStringLiteral("form")));
    return draft;
}

RxLine RxLineDraft::toRow() const
{
    // Values go in by position, so the order must match RxLine. Only the typed texts are trimmed,
    // and only here: the draft keeps the spaces while the user is still typing.
    return { drugId,         name.trimmed(),      strength,           form,
             dose.trimmed(), frequency.trimmed(), duration.trimmed(), instructions.trimmed() };
}

RxRow::RxRow(Clinic &clinic, std::shared_ptr<RxLineDraft> line, QWidget *parent)
    : QWidget(parent)
    , m_clinic(clinic)
    , m_line(std::move(line))
    , m_box(new QWidget(this))
{
    setObjectName(QStringLiteral("rxRow"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_inputs = new QGridLayout;
    m_inputs->setHorizontalSpacing(8);
    m_inputs->setVerticalSpacing(6);
    column->addLayout(m_inputs);

    m_name = input(QStringLiteral("اسم الدواء"), &RxLineDraft::name);
    m_name->setObjectName(QStringLiteral("drugName"));
    m_name->addAction(Icons::icon(QStringLiteral("medication")), QLineEdit::LeadingPosition);
    m_name->installEventFilter(this);
    // textEdited comes from the user's edits alone, unlike the textChanged that input() uses: a
    // text set by code reaches the draft but starts no search.
    connect(m_name, &QLineEdit::textEdited, this, &RxRow::search);
    // Down and Up choose a suggestion from the name input, Enter picks it.
    m_cursor = new ListCursor(m_name);
    connect(m_cursor, &ListCursor::activated, this, [this](int index) {
        if (index >= 0 && index < m_suggestions.size())
            pick(m_suggestions.at(index));
    });
    m_dose = input(QStringLiteral("الجرعة"), &RxLineDraft::dose);
    m_frequency = input(QStringLiteral("التكرار"), &RxLineDraft::frequency);
    m_duration = input(QStringLiteral("المدة"), &RxLineDraft::duration);
    m_instructions = input(QStringLiteral("تعليمات"), &RxLineDraft::instructions);

    QToolButton *remove = Buttons::icon(QStringLiteral("close"), QStringLiteral("حذف السطر"), this, 18);
    m_remove = remove;
    remove->setObjectName(QStringLiteral("removeLine"));
    remove->setIcon(Icons::icon(QStringLiteral("close"), Theme::danger));
    remove->setFocusPolicy(Qt::NoFocus);
    connect(remove, &QToolButton::clicked, this, [this] {
        if (onRemove)
            onRemove();
    });
    arrange(false);

    m_box->setObjectName(QStringLiteral("drugSuggestions"));
    // Lets a plain QWidget draw the style sheet's background and border. The selectors are the
    // object names, so renaming one drops its look.
    m_box->setAttribute(Qt::WA_StyledBackground);
    m_box->setStyleSheet(
        QStringLiteral(
            "#drugSuggestions { background: %1; border: 1px solid %2; border-radius: 8px; }"
            "#drugSuggestion { border: none; border-radius: 6px; padding: 0; background: transparent; }"
            "#drugSuggestion:hover { background: %3; }")
            .arg(Theme::css(Theme::surface), Theme::css(Theme::outline), Theme::css(Theme::hover)));
    m_entries = new QVBoxLayout(m_box);
    m_entries->setContentsMargins(4, 4, 4, 4);
    m_entries->setSpacing(0);
    m_box->hide();
    column->addWidget(m_box);
}

void RxRow::arrange(bool twoRows)
{
    m_twoRows = twoRows;
    for (QWidget *widget : { static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_dose),
                             static_cast<QWidget *>(m_frequency), static_cast<QWidget *>(m_duration),
                             static_cast<QWidget *>(m_instructions), static_cast<QWidget *>(m_remove) })
        m_inputs->removeWidget(widget);
    // A grid keeps its column count, so old stretches must be cleared: column 4 would bring its 3
    // shares from the one-row form and hold an empty strip in the two-row form.
    for (int column = 0; column < m_inputs->columnCount(); ++column)
        m_inputs->setColumnStretch(column, 0);
    if (!twoRows) {
        // name 4 shares, dose, frequency and duration 2 each, instructions 3
        const QList<QPair<QWidget *, int>> cells
            = { { m_name, 4 }, { m_dose, 2 }, { m_frequency, 2 }, { m_duration, 2 }, { m_instructions, 3 } };
        for (qsizetype k = 0; k < cells.size(); ++k) {
            m_inputs->addWidget(cells.at(k).first, 0, int(k));
            m_inputs->setColumnStretch(int(k), cells.at(k).second);
        }
        m_inputs->addWidget(m_remove, 0, 5);
        return;
    }
    // Two rows: the name (four shares) and the dose (three) above; frequency, duration and
    // instructions below.
    m_inputs->addWidget(m_name, 0, 0, 1, 2);
    m_inputs->addWidget(m_dose, 0, 2);
    m_inputs->addWidget(m_remove, 0, 3);
    m_inputs->addWidget(m_frequency, 1, 0);
    m_inputs->addWidget(m_duration, 1, 1);
    m_inputs->addWidget(m_instructions, 1, 2);
    // Seven shares: the name spans 2 + 2 over frequency and duration, and the dose takes 3 over
    // the instructions. The remove button's column stays at 0 and keeps the button's own width.
    m_inputs->setColumnStretch(0, 2);
    m_inputs->setColumnStretch(1, 2);
    m_inputs->setColumnStretch(2, 3);
}

void RxRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A width equal to twoRowsWidth still gets one row. Rearranging can change the height and so
    // bring another resize, which ends here because the same width gives the same answer.
    const bool twoRows = width() < twoRowsWidth;
    if (twoRows != m_twoRows)
        arrange(twoRows);
}

// Makes an input bound to one member of the draft. The text is set before the connection is made,
// so filling it in writes nothing back.
QLineEdit *RxRow::input(const QString &hint, QString RxLineDraft::*field)
{
    auto *edit = new QLineEdit(m_line.get()->*field, this);
    edit->setPlaceholderText(hint);
    edit->setAccessibleName(hint);
    edit->setMinimumWidth(40);
    // A text longer than the input shows its beginning.
    edit->setCursorPosition(0);
    // Writes into the line the row edits now (a reload hands the row a new one).
    connect(edit, &QLineEdit::textChanged, this,
            [this, field](const QString &text) { m_line.get()->*field = text; });
    return edit;
}

void RxRow::setLine(std::shared_ptr<RxLineDraft> line)
{
    // The inputs write into the line they edit: the new line's texts are copied first.
    const RxLineDraft texts = *line;
    // Replaced before the inputs change: setText fires textChanged, which writes into m_line, and
    // the old draft must not receive the new texts.
    m_line = std::move(line);
    const QList<QPair<QLineEdit *, QString>> shown = {
        { m_name, texts.name },
        { m_dose, texts.dose },
        { m_frequency, texts.frequency },
        { m_duration, texts.duration },
        { m_instructions, texts.instructions },
    };
    for (const auto &[edit, text] : shown) {
        // An input that already shows the text is left alone, so the cursor stays where the user
        // has it.
        if (edit->text() != text) {
            edit->setText(text);
            edit->setCursorPosition(0);
        }
    }
    *m_line = texts;
    closeSuggestions();
}

QList<QWidget *> RxRow::suggestionEntries() const
{
    QList<QWidget *> entries;
    // Entries beyond the suggestions are hidden spares: with 8 made and 3 drugs found, the first 3
    // are returned.
    for (int k = 0; k < m_entries->count() && k < m_suggestions.size(); ++k)
        entries << m_entries->itemAt(k)->widget();
    return entries;
}

void RxRow::search(const QString &typed)
{
    // A typed name is no longer the catalogue drug; its strength and form stay.
    m_line->drugId.clear();
    showSuggestions(VisitRecord::drugs(m_clinic, typed));
}

void RxRow::showSuggestions(const Rows &drugs)
{
    if (drugs.isEmpty() && m_suggestions.isEmpty())
        return;
    m_suggestions = drugs;
    // Entries are reused and not removed: 5 drugs, then 2, then 7 make 5 entries, hide 3 of them,
    // then show all 5 and add 2. Each handler keeps its index, not its drug, so a click picks what
    // the entry shows now.
    for (qsizetype k = m_entries->count(); k < m_suggestions.size(); ++k) {
        auto *entry = new SuggestionEntry(m_box);
        connect(entry, &QPushButton::clicked, this, [this, k] {
            if (k < m_suggestions.size())
                pick(m_suggestions.at(k));
        });
        m_entries->addWidget(entry);
    }
    for (int k = 0; k < m_entries->count(); ++k) {
        auto *entry = static_cast<SuggestionEntry *>(m_entries->itemAt(k)->widget());
        if (k < m_suggestions.size())
            entry->show(m_suggestions.at(k));
        entry->setVisible(k < m_suggestions.size());
    }
    // Read before setVisible changes it. isHidden tells whether the box itself was hidden, where
    // isVisible would also be false while a parent is not shown. Only an opening scrolls the page,
    // not each keystroke that changes the list.
    const bool opens = !m_suggestions.isEmpty() && m_box->isHidden();
    m_box->setVisible(!m_suggestions.isEmpty());
    m_cursor->setEntries(suggestionEntries());
    // A box that opens under the page's lower edge is scrolled into view.
    if (opens)
        ensureVisible(m_box);
}

void RxRow::pick(const Row &drug)
{
    // drug may refer to an element of m_suggestions, which closeSuggestions replaces, so
    // everything needed from it is read before that call.
    m_line->drugId = s(drug.value(QStringLiteral("id")));
    m_line->strength = textOrNull(drug.value(QStringLiteral("strength")));
    m_line->form = textOrNull(drug.value(QStringLiteral("form")));
    // Not a typed change: setText starts no search.
    m_name->setText(VisitRecord::pickedName(drug));
    m_name->setCursorPosition(0);
    closeSuggestions();
    m_dose->setFocus(Qt::OtherFocusReason);
}

void RxRow::closeSuggestions()
{
    showSuggestions({});
}

bool RxRow::eventFilter(QObject *watched, QEvent *event)
{
    // Esc closes an open suggestion box before it may close the page.
    if (watched == m_name && !m_suggestions.isEmpty()) {
        // Esc can come twice: first as ShortcutOverride, where accepting it keeps a shortcut from
        // taking the key, then as KeyPress. The box closes only at the second; closing at the
        // first would empty m_suggestions, and the KeyPress would then pass this filter unhandled.
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                if (event->type() == QEvent::KeyPress)
                    closeSuggestions();
                event->accept();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
