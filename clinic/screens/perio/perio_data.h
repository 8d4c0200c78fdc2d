#pragma once

#include "value.h"

#include <optional>

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class Clinic;

// The gum chart's rules on the shared Clinic: new exams, the stored JSON values, the kinds and
// the figures of an exam as the panel, the page and the print-out show them.
class PerioWork
{
public:
    // Creates a new exam of the patient dated today: "initial" for the first one, otherwise
    // "reevaluation" carrying the missing and implant marks of the newest exam; linked to the
    // patient's latest visit started today. Gives the new exam's id.
    static QString newPerio(Clinic &clinic, const QString &patientId);

    // A stored JSON value as a map: a map is copied, a text holding a JSON object is decoded;
    // anything else (none, invalid JSON, a list) is an empty map.
    static QVariantMap _json(const QVariant &value);

    // The patient's exams that are not deleted, newest first.
    static Rows exams(Clinic &clinic, const QString &patientId);
    // The exam, or none when there is no such row or it was deleted.
    static std::optional<Row> exam(Clinic &clinic, const QString &id);
    // The exam the patient had before this one (by date, then by creation), or none.
    static std::optional<Row> previousExam(Clinic &clinic, const Row &exam);

    // The exam kinds in order, with their labels.
    static const QList<QPair<QString, QString>> &kinds();
    // The kind's label; empty for an unknown kind.
    static QString kindLabel(const QString &kind);

    // A summary figure when the summary holds a number under the key.
    static std::optional<double> figure(const QVariantMap &summary, const QString &key);
    // A figure as shown: depths to one decimal, percentages and counts whole.
    static QString figureText(const QString &key, double value);

    // The saves of the exam page: the grid's data (an object) with its summary (an object, or
    // none), the notes (trimmed), the kind, the date. Each writes the exam row at once.
    static void saveGrid(Clinic &clinic, const QString &id, const QVariantMap &teeth,
                         const std::optional<QVariantMap> &summary);
    static void saveNotes(Clinic &clinic, const QString &id, const QString &notes);
    static void saveKind(Clinic &clinic, const QString &id, const QString &kind);
    // Saves the date when the text reads as a date (its first 10 characters); false otherwise.
    static bool saveDate(Clinic &clinic, const QString &id, const QString &date);
    static void remove(Clinic &clinic, const QString &id);

    // The printed header of an exam: title, patient, kind, date, doctor, figures and notes.
    // Names, labels, the date and the notes are escaped; the figures are numbers only.
    struct Head
    {
        QString workspace;
        QString patientName;
        qint64 fileNo = 0;
        QString kind;
        QString date;
        QString doctor;
        QVariantMap summary;
        QString notes;
    };
    static QString headHtml(const Head &head);
};
