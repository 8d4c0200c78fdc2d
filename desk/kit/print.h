#pragma once

#include <optional>

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class Desk;
class QPagedPaintDevice;

// One item line of a print-out: name, an optional detail under it, and the amount.
struct PrintLine
{
    QString name;
    QString detail;
    QString amount;
};

// One total line of a print-out.
struct PrintTotal
{
    QString label;
    QString amount;
};

// A titled block of lines.
struct PrintSection
{
    QString title;
    QStringList lines;
};

// One printable document, filled by the screen that prints it. Amounts come already
// written as texts; printing does no arithmetic.
struct PrintDoc
{
    QString title; // also the print job's name while jobName is empty
    QString jobName; // the print job's name, and so the file a print to PDF proposes (printJobName)
    std::optional<QString> number;
    std::optional<QDateTime> date; // none prints the current time
    std::optional<QString> party; // the line naming the patient; may hold line breaks
    QList<PrintLine> lines;
    QList<PrintTotal> totals; // the last one is emphasised
    std::optional<QString> note; // may hold line breaks
    QList<PrintSection> sections;
};

// The name of a print job, which is also the name of the file a print to PDF proposes: what
// the document is, whose it is and its local date (yyyy-MM-dd; today for none), joined with
// " - ", the empty parts left out: "وصفة طبية - سامي الحلبي - 2026-12-17". Made safe as a file
// name (safeFileName).
QString printJobName(const QString &kind, const QString &patient, const std::optional<QDateTime> &date);
// A text made safe as a file name on every system: the characters file systems refuse or give
// a meaning to (/ \ : * ? " < > | and dots, control characters and direction overrides) become
// blanks, runs of blanks one blank, with no blank at either end and at most 120 characters;
// "طباعة" when nothing is left.
QString safeFileName(const QString &text);

// The page format of a paper, in points (1/72 inch); all four margins are equal.
struct PageFormat
{
    qreal width = 0;
    std::optional<qreal> height; // none: the page is as long as its content (the receipt roll)
    qreal margin = 0;
};

// Lays documents out as right-to-left pages on the computer's paper (the 80 mm receipt roll,
// A5 or A4) and prints them on the saved printer or through the system print dialog. Also
// keeps this computer's print settings (the settings entry "print"). Cheap to make; the
// fonts are loaded once per run and shared.
class DeskPrint
{
public:
    explicit DeskPrint(Desk &desk);

    Desk &desk;

    // The print settings; {"paper": "roll80", "auto": false} when none are stored.
    QVariantMap settings() const;
    void save(const QVariantMap &settings);

    // The printer-choice dialog; a chosen printer is stored as "printer" (url and name) and
    // its name returned. None when cancelled (nothing stored).
    QCoro::Task<std::optional<QString>> pickPrinter(QPointer<QWidget> context) const;

    // Builds the document on the given paper (the settings' paper when none) and prints it
    // on the saved printer, or through the system print dialog when there is none or it
    // fails. Completes when the dialog has closed. Cancelling prints nothing and is no error;
    // a failure throws PrintError with its reason.
    QCoro::Task<void> print(PrintDoc doc, std::optional<QString> paper = std::nullopt,
                            QPointer<QWidget> context = {}) const;

    // The bytes of the document's PDF on the given paper (the settings' paper when none).
    QByteArray build(const PrintDoc &doc, const std::optional<QString> &paper = std::nullopt) const;

    // Sets the paper's page layout on the device and paints the document on it, in points
    // scaled to the device's resolution. Throws PrintError when the device cannot be painted.
    void paint(const PrintDoc &doc, const QString &paper, QPagedPaintDevice &device) const;

    static PageFormat _format(const QString &paper);
    // Loads the regular and the bold font once per run; throws when they are missing.
    static void _fonts();

private:
    QString paperOf(const std::optional<QString> &paper) const;
};
