#include "mainwindow.h"

#include <QGuiApplication>
#include <QScreen>

const QString MainWindow::title = QStringLiteral("Halvora Clinic");

MainWindow::MainWindow(QWidget *content, QWidget *parent)
    : QMainWindow(parent)
{
    setCentralWidget(content);
    resize(contentSize);
    setMinimumSize(minimumContentSize);
    setWindowTitle(title);
    setAttribute(Qt::WA_QuitOnClose);
    centre();
}

void MainWindow::centre()
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(available.center());
    move(frame.topLeft());
}
