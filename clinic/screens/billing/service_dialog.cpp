/*
 * Edits one service, or creates one, in a form dialog. editService fills the inputs from the row,
 * and its save action reads them into ServiceValues for saveService, which checks the name and
 * converts the texts. The optional id, fixed when the dialog is made, decides between an update
 * and a new row.
 */
#include "service_dialog.h"

#include "clinic/screens/billing/invoice_draft_data.h"
#include "clinic/screens/billing/services_data.h"
#include "clinic/screens/billing/services_screen.h"
#include "desk.h"
#include "dropdown.h"
#include "field.h"
#include "form_dialog.h"
#include "money.h"
#include "toggle_switch.h"

#include <QBoxLayout>
#include <QPointer>

namespace {

// Returned by saveService as the failure text when the name is blank.
const QString kNoName = QStringLiteral("اكتب اسم الخدمة.");

// What the dialog saves, read from its inputs when the save starts.
struct ServiceValues
{
    QString name;
    QString price;
    QString minutes;
    QString kind;
    bool active = true;
};

// Gives no value when the row was stored, or the text to show. The name is checked before anything
// is written, so a refused save leaves the store unchanged.
QCoro::Task<std::optional<QString>> saveService(Clinic clinic, std::optional<QString> id,
                                                ServiceValues values)
{
    const QString name = values.name.trimmed();
    if (name.isEmpty())
        co_return kNoName;
    // Blank minutes are stored as null, not 0, so a length that was not given stays unknown. The
    // active flag is written as 1 or 0 because the list of usable services compares the column
    // with 1.
    QVariantMap row {
        { QStringLiteral("name"), name },
        { QStringLiteral("price"), n(values.price) },
        { QStringLiteral("minutes"),
          values.minutes.trimmed().isEmpty() ? QVariant() : QVariant(i(values.minutes)) },
        { QStringLiteral("kind"), values.kind },
        { QStringLiteral("is_active"), values.active ? 1 : 0 },
    };
    ServicesData::save(clinic, id, std::move(row));
    co_return std::nullopt;
}

} // namespace

QCoro::Task<void> editService(QWidget *context, Clinic clinic, std::optional<Row> service)
{
    const bool isNew = !service.has_value();
    // A new service reads from an empty row, so the lookups below need no separate branch: each
    // gives an invalid value.
    const Row sv = service.value_or(Row {});
    const QVariant activeValue = sv.value(QStringLiteral("is_active"));
    const qint64 minutes = i(sv.value(QStringLiteral("minutes")));
    const QString storedKind = s(sv.value(QStringLiteral("kind")));

    auto *name = new Field(QStringLiteral("اسم الخدمة"), { .autofocus = true });
    name->setObjectName(QStringLiteral("serviceName"));
    name->setText(s(sv.value(QStringLiteral("name"))));
    auto *price = new Field(QStringLiteral("السعر"), { .number = true, .suffix = Money::symbol() });
    price->setObjectName(QStringLiteral("servicePrice"));
    // A new service starts with a blank price, not with 0; a stored 12500 appears as "12500",
    // without a separator.
    price->setText(isNew ? QString() : amountInput(n(sv.value(QStringLiteral("price")))));
    auto *length = new Field(QStringLiteral("المدة بالدقائق"), { .number = true });
    length->setObjectName(QStringLiteral("serviceMinutes"));
    // A missing or zero length shows as blank, while 30 shows as "30".
    length->setText(minutes < 1 ? QString() : QString::number(minutes));
    // Price and length share one line with equal stretch; the form then takes this container as a
    // single item.
    auto *numbers = new QWidget;
    auto *row = new QHBoxLayout(numbers);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(price, 1);
    row->addWidget(length, 1);

    Dropdown::Options kindOptions;
    // The choices come from the same list that labels the services table, so both offer the same
    // kinds in the same order.
    for (const auto &[key, label] : ServicesScreen::kinds())
        kindOptions << qMakePair(QVariant(key), label);
    auto *kind
        = new Dropdown(QStringLiteral("النوع"),
                       storedKind.isEmpty() ? QStringLiteral("consultation") : storedKind, kindOptions);
    kind->setObjectName(QStringLiteral("serviceKind"));
    auto *active = new ToggleSwitch(QStringLiteral("فعّالة"));
    // A row with no value in is_active counts as active, as it does in the table and in the
    // invoice's list.
    active->setChecked(isNew || s(activeValue).isEmpty() || b(activeValue));
    active->setObjectName(QStringLiteral("serviceActive"));

    const std::optional<QString> id = isNew ? std::nullopt : std::optional(s(sv.value(QStringLiteral("id"))));
    // A kind outside the five shows no choice and is saved as it was unless another is chosen.
    const QString keptKind = storedKind.isEmpty() ? QStringLiteral("consultation") : storedKind;
    const FormDialog::SaveAction save = [clinic, id, name, price, length, kind, active, keptKind] {
        const QVariant chosen = kind->value();
        // keptKind is never empty, so the step to "other" below applies only when the dropdown
        // holds a valid but empty value.
        const QString kindKey = chosen.isValid() ? s(chosen) : keptKind;
        return saveService(clinic, id,
                           { name->text(), price->text(), length->text(),
                             kindKey.isEmpty() ? QStringLiteral("other") : kindKey, active->isChecked() });
    };
    auto *dialog = new FormDialog(isNew ? QStringLiteral("خدمة جديدة") : QStringLiteral("تعديل الخدمة"),
                                  { name, numbers, kind, active }, save, 520, QStringLiteral("حفظ"), context);
    dialog->setObjectName(QStringLiteral("serviceDialog"));
    co_await FormDialog::ask(dialog);
}
