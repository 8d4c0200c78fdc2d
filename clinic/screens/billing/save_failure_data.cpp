/*
 * Chooses the readable text of a failed save; for example, "Exception: disk full" becomes "disk
 * full", 11 characters shorter.
 */
#include "save_failure_data.h"

#include "clinic/clinic_error.h"

QString saveFailure(const std::exception &failure)
{
    if (const auto *refusal = dynamic_cast<const ClinicError *>(&failure))
        return refusal->message();
    QString text = QString::fromUtf8(failure.what());
    const qsizetype prefix = text.indexOf(QStringLiteral("Exception: "));
    if (prefix >= 0)
        text.remove(prefix, 11);
    return text;
}
