#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QDialog;

// How a dialog shows: as a modal sheet inside its window, not as a window of its own. The
// sheet covers the whole window with a dimmed barrier that takes every click; the dialog sits
// centred on it, white, radius 12, with a shadow, and is centred afresh when the window is
// resized. A dialog that changes height while open (a line added, an error shown) keeps its
// top edge, so that its controls stay under the pointer: it grows down to the window's edge,
// and beyond that its scrolling body (see FormDialog) takes the difference.
// What the window adds or raises while a sheet is open goes under the sheets at once.
// Tab and Shift+Tab cycle through the dialog's own inputs, the focus stays in the dialog on
// top, and the window's shortcuts wait while a sheet is over them. Esc, and a click on the barrier when the
// dialog allows it (see setClosesOnBarrier), ask the dialog to reject(), which the dialog may refuse. Sheets
// stack: a dialog opened from a dialog covers it with a barrier of its own. When the window is closed the
// dialog is finished with QDialog::Rejected; when the window or the widget the dialog was made for is
// destroyed, the dialog goes with it.
class DialogSheet : public QWidget
{
    Q_OBJECT
public:
    // Shows dialog as a sheet over the window of its parent widget, or, when it has none,
    // over the active window if that is shown. Gives false when there is no window to show
    // it in (the dialog is left alone).
    static bool present(QDialog *dialog);
    // The sheets over a window, the lowest first.
    static QList<DialogSheet *> sheetsOf(const QWidget *window);

    QDialog *dialog() const { return m_dialog; }

    // Whether a click on the barrier asks the dialog to reject(); true unless set otherwise.
    static void setClosesOnBarrier(QDialog *dialog, bool closes);
    static bool closesOnBarrier(const QDialog *dialog);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    DialogSheet(QDialog *dialog, QWidget *window);
    enum class Placement { Centre, KeepTop };
    void fit(Placement placement);
    void finish();
    QList<QWidget *> focusChain() const;
    static void raiseSheets(const QWidget *window);

    QPointer<QDialog> m_dialog;
    QPointer<QWidget> m_window;
    const QObject *m_dialogObject;
    const QObject *m_windowObject;
    QPointer<QWidget> m_focusBefore;
    quint64 m_order = 0;
    bool m_placed = false;
};
