#include "qtservices.h"

#include <QFileDialog>

QStringList QtFilePicker::openFiles(QWidget *parent, const QString &title, const QStringList &extensions,
                                    bool multiple)
{
    QStringList patterns;
    for (const QString &extension : extensions)
        patterns << QStringLiteral("*.") + extension;
    const QString filter = patterns.isEmpty() ? QString() : patterns.join(QLatin1Char(' '));
    if (multiple)
        return QFileDialog::getOpenFileNames(parent, title, QString(), filter);
    const QString file = QFileDialog::getOpenFileName(parent, title, QString(), filter);
    return file.isEmpty() ? QStringList() : QStringList { file };
}
