/*
 * Shows the system's open-file dialog and returns the chosen paths as a list, its name filter
 * built from bare extensions.
 */
#include "qtservices.h"

#include <QFileDialog>

QString QtFilePicker::filterFor(const QStringList &extensions)
{
    // The dialog's patterns are case-sensitive where the file system is: a camera's "Scan.JPG"
    // is listed as well as "scan.jpg".
    QStringList patterns;
    // Digits have no case, so "001" gives the same pattern twice and is listed once, while "mp3"
    // gives "*.mp3 *.MP3".
    for (const QString &extension : extensions) {
        for (const QString &spelling : { extension.toLower(), extension.toUpper() }) {
            const QString pattern = QStringLiteral("*.") + spelling;
            if (!patterns.contains(pattern))
                patterns << pattern;
        }
    }
    return patterns.join(QLatin1Char(' '));
}

QStringList QtFilePicker::openFiles(QWidget *parent, const QString &title, const QStringList &extensions,
                                    bool multiple)
{
    const QString filter = filterFor(extensions);
    if (multiple)
        return QFileDialog::getOpenFileNames(parent, title, QString(), filter);
    const QString file = QFileDialog::getOpenFileName(parent, title, QString(), filter);
    // A cancelled dialog gives an empty name; it becomes an empty list, not a list holding one
    // empty path.
    return file.isEmpty() ? QStringList() : QStringList { file };
}
