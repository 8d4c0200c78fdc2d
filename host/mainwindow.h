#pragma once

#include <QMainWindow>
#include <QSize>

// The program's one window: holds the application's root view, opens centred on the screen at
// its standard size and cannot be made smaller than its minimum. Closing it ends the program;
// the content is asked first (it receives the close event) and may refuse, for example when
// a page cannot save what was typed in it.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *content, QWidget *parent = nullptr);

    static constexpr QSize contentSize { 1360, 860 };
    static constexpr QSize minimumContentSize { 1100, 680 };
    static const QString title;

    // Places the window in the middle of the screen it is on.
    void centre();

protected:
    void closeEvent(QCloseEvent *event) override;
};
