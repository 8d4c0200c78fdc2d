#include "dialog_end.h"
#include "qt_services.h"

#include <QFileDialog>
#include <QPointer>

QString QtFilePicker::filterFor(const QStringList &extensions)
{
    // The dialog's patterns are case-sensitive where the file system is: a camera's "Scan.JPG"
    // is listed as well as "scan.jpg".
    QStringList patterns;
    for (const QString &extension : extensions) {
        for (const QString &spelling : { extension.toLower(), extension.toUpper() }) {
            const QString pattern = QStringLiteral("*.") + spelling;
            if (!patterns.contains(pattern))
                patterns << pattern;
        }
    }
    return patterns.join(QLatin1Char(' '));
}

QCoro::Task<QStringList> QtFilePicker::openFiles(QWidget *parent, QString title, QStringList extensions,
                                                 bool multiple)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent, title, QString(), filterFor(extensions));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    // A named awaiter: g++ 12 mishandles a temporary awaiter of a co_await expression.
    DialogEnd end(dialog.data());
    const int result = co_await end;
    QStringList files;
    if (result == QDialog::Accepted && dialog)
        files = dialog->selectedFiles();
    delete dialog.data();
    files.removeAll(QString());
    co_return files;
}
