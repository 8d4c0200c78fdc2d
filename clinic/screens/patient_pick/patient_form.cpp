/*
 * Builds the patient form, checks what was typed in it and saves it from a dialog. editPatient
 * puts a PatientForm into a FormDialog whose save action runs saveForm. That asks values() for
 * either a map of columns or a refusal text, and hands the map to the clinic. The stored id
 * travels back through an optional shared by the save action and editPatient, because the dialog
 * itself answers with no more than a bool.
 */
#include "patient_form.h"

#include "clinic/repo.h"
#include "clock.h"
#include "digits.h"
#include "field.h"
#include "form_dialog.h"
#include "isolate.h"
#include "segmented.h"
#include "text.h"

#include <memory>

#include <QHBoxLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QTime>
#include <QVBoxLayout>

namespace {

// A calendar date "yyyy-MM-dd", then optionally a time "HH:mm[:ss[.fff]]" after "T" or a blank,
// itself optionally followed by "Z" or an offset.
const QRegularExpression &isoDateTime()
{
    // Groups 1 to 3 are the date, 4 to 6 the time and 7 to 8 the offset; isDateTime reads them by
    // these numbers, so a new capturing group would shift them.
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})"
        "(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.\\d{1,9})?)?(?:Z|[+-](\\d{2}):?(\\d{2}))?)?$"));
    return pattern;
}

// The pattern settles the shape, then QDate and QTime settle the ranges: "2023-02-29" matches the
// pattern but is refused as a date.
bool isDateTime(const QString &text)
{
    const QRegularExpressionMatch match = isoDateTime().match(text);
    if (!match.hasMatch())
        return false;
    // A group that took no part in the match reads as 0, so "10:30" is checked as 10:30:00.
    const auto number = [&match](int group) { return match.captured(group).toInt(); };
    if (!QDate(number(1), number(2), number(3)).isValid())
        return false;
    // Group 4 is empty for a bare date, which therefore passes without a time check.
    if (match.capturedLength(4) > 0 && !QTime(number(4), number(5), number(6)).isValid())
        return false;
    // "Z" leaves group 7 empty and skips this check; "+05:30" passes and "+24:00" does not.
    if (match.capturedLength(7) > 0 && (number(7) > 23 || number(8) > 59))
        return false;
    return true;
}

// One to three digits. A lone year such as "1990" is no age, and being no full date either, it is
// refused by birthDateText.
const QRegularExpression &ageInYears()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,3}$"));
    return pattern;
}

QString trimmedText(const Field *field)
{
    return field->text().trimmed();
}

// The field is made without a parent; the layout it is later added to gives it one.
Field *textField(const QString &label, const QString &value, const FieldOptions &options = {})
{
    auto *field = new Field(label, options);
    field->setText(value);
    return field;
}

// Two inputs side by side sharing the width in the given parts.
QWidget *pair(QWidget *first, int firstShare, QWidget *second, int secondShare)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(first, firstShare);
    layout->addWidget(second, secondShare);
    return row;
}

// Answers nothing when the patient was saved, or the text that refuses the save. The arguments are
// taken by value so that they live in the coroutine's frame. If savePatient throws, saved stays
// unset.
QCoro::Task<std::optional<QString>> saveForm(QPointer<PatientForm> form, Clinic *clinic, QString id,
                                             std::shared_ptr<std::optional<QString>> saved)
{
    // The pointer is null once the form has been destroyed, and then there is nothing left to
    // read.
    if (!form)
        co_return QStringLiteral("تعذّر الحفظ.");
    // The local date matters for ages: at UTC+3, 22:00 UTC on 31 December already belongs to the
    // next year.
    const auto values = form->values(Clock::now().toLocalTime().date());
    if (const auto *refusal = std::get_if<QString>(&values))
        co_return *refusal;
    *saved = clinic->savePatient(std::get<QVariantMap>(values), id);
    co_return std::nullopt;
}

} // namespace

// The order counts: digits and separators are normalised first, since both patterns accept just
// 0-9 and "-".
std::optional<QString> birthDateText(const QString &typed, const QDate &today)
{
    QString text = latinDigits(typed.trimmed());
    text.replace(QLatin1Char('/'), QLatin1Char('-'));
    // With today in 2024, "34" becomes "1990-01-01". The result still goes through the date check
    // below, and as an age is at most 999, the year keeps its four digits.
    if (ageInYears().match(text).hasMatch())
        text = QString::number(today.year() - text.toInt()) + QStringLiteral("-01-01");
    if (text.isEmpty() || isDateTime(text))
        return text;
    return std::nullopt;
}

PatientForm::PatientForm(const QString &name, const std::optional<Row> &patient, QWidget *parent)
    : QWidget(parent)
{
    // A new patient reads from an empty row, so the inputs are filled the same way in both cases.
    const Row row = patient.value_or(Row {});
    const auto value = [&row](const char *column) { return s(row.value(QLatin1String(column))); };

    const QString storedName = value("name");
    FieldOptions nameOptions;
    nameOptions.autofocus = true;
    // The stored name wins; the name passed in is used when the row has none.
    m_name = textField(QStringLiteral("الاسم الكامل"), storedName.isEmpty() ? name : storedName, nameOptions);
    m_name->setObjectName(QStringLiteral("name"));
    m_phone = textField(QStringLiteral("الهاتف"), value("phone"));
    m_phone->setObjectName(QStringLiteral("phone"));

    const QString born = value("birth_date");
    // Keeps the date part of a stored date and time: "1990-05-14T00:00:00Z" shows as "1990-05-14".
    // A stored text shorter than ten characters leaves the input empty.
    m_birth
        = textField(QStringLiteral("تاريخ الميلاد أو العمر"), born.size() >= 10 ? born.left(10) : QString(),
                    { .hint = QStringLiteral("1990-05-14 أو 34") });
    m_birth->setObjectName(QStringLiteral("birth"));

    auto *gender = new QWidget;
    auto *genderColumn = new QVBoxLayout(gender);
    genderColumn->setContentsMargins(0, 0, 0, 0);
    genderColumn->setSpacing(6);
    genderColumn->addWidget(fieldLabel(QStringLiteral("الجنس"), gender));
    m_gender = new Segmented(
        { { QStringLiteral("m"), QStringLiteral("ذكر") }, { QStringLiteral("f"), QStringLiteral("أنثى") } },
        true, gender);
    m_gender->setObjectName(QStringLiteral("gender"));
    const QString storedGender = value("gender");
    // The first letter is enough to match the keys "m" and "f", so a stored "male" selects "m".
    // Without a stored value nothing is set.
    if (!storedGender.isEmpty())
        m_gender->setValue(storedGender.left(1));
    genderColumn->addWidget(m_gender);
    // The stretch takes the spare height, keeping the switch right under its label when the birth
    // input beside it is taller.
    genderColumn->addStretch(1);

    m_allergies = textField(QStringLiteral("تحسس من أدوية أو مواد"), value("allergies"),
                            { .hint = QStringLiteral("مثلاً: البنسلين") });
    m_conditions = textField(QStringLiteral("أمراض مزمنة"), value("conditions"));
    m_medications = textField(QStringLiteral("أدوية دائمة"), value("medications"));
    m_address = textField(QStringLiteral("العنوان"), value("address"));
    m_notes = textField(QStringLiteral("ملاحظات"), value("notes"), { .lines = 2 });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(pair(m_name, 3, m_phone, 2));
    column->addWidget(pair(m_birth, 1, gender, 1));
    column->addWidget(m_allergies);
    column->addWidget(pair(m_conditions, 1, m_medications, 1));
    column->addWidget(m_address);
    column->addWidget(m_notes);
}

// Stops at the first refusal, the missing name before the unreadable birth date, so one message is
// given at a time.
std::variant<QVariantMap, QString> PatientForm::values(const QDate &today) const
{
    const QString name = trimmedText(m_name);
    if (name.isEmpty())
        return QStringLiteral("اكتب اسم المريض.");
    const std::optional<QString> born = birthDateText(m_birth->text(), today);
    if (!born)
        return QStringLiteral("اكتب تاريخ الميلاد هكذا ") + isolate(QStringLiteral("1990-05-14"))
            + QStringLiteral("، أو العمر بالسنوات.");
    const QString gender = m_gender->value();
    // An empty birth date or gender is saved as a null value, while the other empty inputs are
    // saved as empty texts. QVariantMap sorts by key, so the order written here has no effect.
    return QVariantMap {
        { QStringLiteral("name"), name },
        { QStringLiteral("phone"), latinDigits(trimmedText(m_phone)) },
        { QStringLiteral("birth_date"), born->isEmpty() ? QVariant() : QVariant(*born) },
        { QStringLiteral("gender"), gender.isEmpty() ? QVariant() : QVariant(gender) },
        { QStringLiteral("allergies"), trimmedText(m_allergies) },
        { QStringLiteral("conditions"), trimmedText(m_conditions) },
        { QStringLiteral("medications"), trimmedText(m_medications) },
        { QStringLiteral("address"), trimmedText(m_address) },
        { QStringLiteral("notes"), trimmedText(m_notes) },
    };
}

// The clinic is held by reference across the wait and must outlive the dialog.
QCoro::Task<std::optional<QString>> editPatient(QWidget *context, Clinic &clinic, QString name,
                                                std::optional<Row> patient)
{
    const QString id = patient ? s(patient->value(QStringLiteral("id"))) : QString();
    const QString title = patient
        ? QStringLiteral("تعديل بيانات ") + s(patient->value(QStringLiteral("name")))
        : QStringLiteral("مريض جديد");
    auto *form = new PatientForm(name, patient);
    auto saved = std::make_shared<std::optional<QString>>();
    // A plain lambda that passes copies to saveForm: were it a coroutine itself, it would reach
    // its captures through the closure, which may be gone by the time it resumes.
    FormDialog::SaveAction save = [form = QPointer<PatientForm>(form), clinic = &clinic, id, saved] {
        return saveForm(form, clinic, id, saved);
    };
    auto *dialog = new FormDialog(title, { form }, std::move(save), 620, QStringLiteral("حفظ"),
                                  context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("patientForm"));
    const bool done = co_await FormDialog::ask(dialog);
    co_return done ? *saved : std::nullopt;
}
