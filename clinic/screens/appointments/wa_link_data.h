#pragma once

#include <optional>

#include <QDateTime>
#include <QString>

class Desk;
class QWidget;

// The messaging service's click-to-chat address; "/", the number and "?text=" follow it.
inline constexpr char kChatBase[] = "https://wa.me";

// The click-to-chat link for a phone and a prepared message. The phone keeps its digits only
// (Arabic digits made Latin); an international "00" is dropped and a leading "0" becomes the
// dial code.
QString waLink(const QString &phone, const QString &message, const QString &dialCode);
// The account's dial code, or "963".
QString dialCode(const Desk &desk);
// Opens a link with the system's default application; false when it could not.
bool openLink(const QString &link);

// The prepared reminder texts. A start that cannot be read is written from `fallback`
// (the date) or as "—" (the tomorrow text's time).
QString appointmentReminder(const QString &patient, const QString &clinic,
                            const std::optional<QDateTime> &start, const QDateTime &fallback);
QString tomorrowReminder(const QString &patient, const QString &clinic, const std::optional<QDateTime> &start,
                         const QDateTime &fallback);
QString followUpReminder(const QString &patient, const QString &clinic);
