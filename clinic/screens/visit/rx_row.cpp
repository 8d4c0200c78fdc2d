#include "rx_row.h"

#include "icons.h"
#include "theme.h"
#include "visit_record.h"
#include "widgets/buttons.h"
#include "widgets/dirof.h"
#include "widgets/text.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

QString textOrNull(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

// One entry of the suggestion box: the drug's name and strength, its form at the end.
QPushButton *suggestionEntry(const Row &drug, QWidget *parent)
{
    auto *entry = new QPushButton(parent);
    entry->setObjectName(QStringLiteral("drugSuggestion"));
    entry->setFlat(true);
    entry->setCursor(Qt::PointingHandCursor);
    entry->setFocusPolicy(Qt::NoFocus);
    entry->setMinimumHeight(34);
    entry->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 6px; text-align: left; "
                                        "padding: 0; background: transparent; }"
                                        "QPushButton:hover { background: %1; }")
                             .arg(Theme::css(Theme::hover)));
    const QString text = VisitRecord::drugText(drug);
    entry->setAccessibleName(text);
    auto *row = new QHBoxLayout(entry);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(12);
    auto *name = new Text(text, ts(13, { .w = 500 }), entry);
    name->setTextDirection(dirOf(s(drug.value(QStringLiteral("name")))));
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(name, 1);
    auto *form = new Text(s(drug.value(QStringLiteral("form_label"))), ts(12, { .c = Theme::muted }), entry);
    form->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(form);
    return entry;
}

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
    auto *inputs = new QHBoxLayout;
    inputs->setSpacing(8);
    column->addLayout(inputs);

    m_name = input(QStringLiteral("اسم الدواء"), &RxLineDraft::name);
    m_name->setObjectName(QStringLiteral("drugName"));
    m_name->addAction(Icons::icon(QStringLiteral("medication")), QLineEdit::LeadingPosition);
    m_name->installEventFilter(this);
    connect(m_name, &QLineEdit::textEdited, this, &RxRow::search);
    m_dose = input(QStringLiteral("الجرعة"), &RxLineDraft::dose);
    m_frequency = input(QStringLiteral("التكرار"), &RxLineDraft::frequency);
    m_duration = input(QStringLiteral("المدة"), &RxLineDraft::duration);
    m_instructions = input(QStringLiteral("تعليمات"), &RxLineDraft::instructions);
    inputs->addWidget(m_name, 4);
    inputs->addWidget(m_dose, 2);
    inputs->addWidget(m_frequency, 2);
    inputs->addWidget(m_duration, 2);
    inputs->addWidget(m_instructions, 3);

    QToolButton *remove = Buttons::icon(QStringLiteral("close"), QStringLiteral("حذف السطر"), this, 18);
    remove->setObjectName(QStringLiteral("removeLine"));
    remove->setIcon(Icons::icon(QStringLiteral("close"), Theme::danger));
    remove->setFocusPolicy(Qt::NoFocus);
    connect(remove, &QToolButton::clicked, this, [this] {
        if (onRemove)
            onRemove();
    });
    inputs->addWidget(remove);

    m_box->setObjectName(QStringLiteral("drugSuggestions"));
    m_box->setAttribute(Qt::WA_StyledBackground);
    m_box->setStyleSheet(
        QStringLiteral("#drugSuggestions { background: %1; border: 1px solid %2; border-radius: 8px; }")
            .arg(Theme::css(Theme::surface), Theme::css(Theme::outline)));
    m_entries = new QVBoxLayout(m_box);
    m_entries->setContentsMargins(4, 4, 4, 4);
    m_entries->setSpacing(0);
    m_box->hide();
    column->addWidget(m_box);
}

QLineEdit *RxRow::input(const QString &hint, QString RxLineDraft::*field)
{
    auto *edit = new QLineEdit(m_line.get()->*field, this);
    edit->setPlaceholderText(hint);
    edit->setAccessibleName(hint);
    edit->setMinimumWidth(40);
    std::shared_ptr<RxLineDraft> line = m_line;
    connect(edit, &QLineEdit::textChanged, this,
            [line, field](const QString &text) { line.get()->*field = text; });
    return edit;
}

QList<QWidget *> RxRow::suggestionEntries() const
{
    QList<QWidget *> entries;
    for (int k = 0; k < m_entries->count(); ++k) {
        if (QWidget *entry = m_entries->itemAt(k)->widget())
            entries << entry;
    }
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
    m_suggestions = drugs;
    while (QLayoutItem *item = m_entries->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Row &drug : m_suggestions) {
        QPushButton *entry = suggestionEntry(drug, m_box);
        connect(entry, &QPushButton::clicked, this, [this, drug] { pick(drug); });
        m_entries->addWidget(entry);
    }
    m_box->setVisible(!m_suggestions.isEmpty());
}

void RxRow::pick(const Row &drug)
{
    m_line->drugId = s(drug.value(QStringLiteral("id")));
    m_line->strength = textOrNull(drug.value(QStringLiteral("strength")));
    m_line->form = textOrNull(drug.value(QStringLiteral("form")));
    // Not a typed change: setText starts no search.
    m_name->setText(VisitRecord::pickedName(drug));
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
