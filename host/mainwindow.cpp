/*
 * Sizes and centres the window once, when it is made, and on closing lets the content decide
 * first.
 */
#include "mainwindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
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
    // With a free area of 1920 by 1040 at the origin, a frame of 1360 by 860 goes to (280, 90).
    frame.moveCenter(available.center());
    move(frame.topLeft());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (QWidget *content = centralWidget()) {
        // Handed on as an event, not through close(), so the content stays shown when the
        // window stays open.
        QCloseEvent ask;
        QCoreApplication::sendEvent(content, &ask);
        // A new event starts out accepted, so content that does not object lets the window close.
        if (!ask.isAccepted()) {
            event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(event);
}
