#pragma once

#include "value.h"

#include <optional>

#include <QMap>
#include <QString>
#include <QStringList>

class Clinic;

// What the visit screen shows, read from the store in one go, and the rules that turn its
// typed texts into stored values, so that the page itself only lays them out.
struct VisitRecord
{
    std::optional<Row> visit; // none when no row has the id
    std::optional<Row> patient;
    Rows previous; // the patient's other visits, newest first, at most 10
    std::optional<Row> prescription;
    Rows lines; // the prescription's lines by sort

    static VisitRecord load(Clinic &clinic, const QString &visitId);
    bool loaded() const { return visit && patient; }

    // The keys of the seven vital signs, in their order on the page.
    static const QStringList &vitalKeys();
    // The visit columns the page edits as free text, in their order.
    static const QStringList &textKeys();

    // "معاينة 2025/06/02  09:00 · 34 سنة · ملف 12", the missing age left out.
    static QString subtitle(const Row &visit, const Row &patient);
    // The stored follow-up as the page shows it: its first 10 characters, or empty.
    static QString followUpShown(const QVariant &stored);

    // A typed follow-up: empty gives none; a date (slashes, Arabic-Indic digits and eight
    // digits run together allowed) gives "yyyy-MM-dd"; anything else is refused.
    struct FollowUp
    {
        bool valid = true;
        std::optional<QString> value;
    };
    static FollowUp followUp(const QString &typed);
    static const QString followUpRefusal;

    // The vitals JSON text of the typed signs (trimmed, Latin digits; "{}" when all are empty).
    static QString vitalsJson(const QMap<QString, QString> &typed);

    // At most 6 catalogue drugs whose search text holds the typed name, by name; none for a
    // query shorter than 2 characters (no query runs then).
    static Rows drugs(Clinic &clinic, const QString &typed);
    // The query the typed name gives, in the search column's form.
    static QString drugQuery(const QString &typed);
    // "Amoxil  500 mg": the drug's name and strength.
    static QString drugText(const Row &drug);
    // The line name a picked drug gives: its name and strength, trimmed.
    static QString pickedName(const Row &drug);

    // A previous visit's entry: its title, its date "yyyy/MM/dd" ("—" when unreadable) and the
    // lines shown when it is opened.
    static QString previousTitle(const Row &visit);
    static QString previousDate(const Row &visit);
    static QStringList previousDetails(const Row &visit);
};
