#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

class Text;

// The floating message bar of a window (one at a time).
class ToastBar : public QWidget
{
    Q_OBJECT
public:
    ToastBar(const QString &message, bool error, QWidget *window);

    static constexpr int barWidth = 460;
    QString message() const;
    bool isError() const { return m_error; }
    // How long the bar stays, in milliseconds.
    int duration() const { return m_timer.interval(); }
    // The bar the window shows now, or null.
    static ToastBar *current(const QWidget *window);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    Text *m_text;
    bool m_error;
    QTimer m_timer;
};

// Shows a transient message at the foot of the window that holds context, replacing the one
// it shows at once. It stays 3 seconds, or 5 when error is true.
void toast(QWidget *context, const QString &message, bool error = false);
