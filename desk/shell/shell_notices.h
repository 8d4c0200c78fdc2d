#pragma once

#include <QDialog>
#include <QVariantMap>

class Desk;
class QPushButton;
class QVBoxLayout;

// The notices of the workspace, newest as the service orders them. It is redrawn whenever
// the desk changes, so it fills in when the refresh ends and after each marking.
class NoticesDialog : public QDialog
{
    Q_OBJECT
public:
    NoticesDialog(Desk &desk, QWidget *parent = nullptr);

    // The rows shown, in order (for each: the notice as received).
    int rowCount() const;
    // Taps a row as the user would.
    void tapRow(int index);
    QPushButton *markAllButton() const { return m_markAll; }

private:
    void refresh();
    QWidget *entry(const QVariantMap &notice, int index);

    Desk &m_desk;
    QPushButton *m_markAll;
    QWidget *m_list;
    QVBoxLayout *m_rows;
    QVariantList m_shown;
    bool m_built = false;
};

// Starts refreshing the notices without waiting and shows the dialog at once, over the
// window that holds place. Returns the dialog (it deletes itself when closed).
NoticesDialog *showNotices(QWidget *place, Desk &desk);
