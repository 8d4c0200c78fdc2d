#pragma once

#include <QWidget>

class Desk;
class QPushButton;
class Text;

// The strip above the pages: the offer of a newer version with its "تحديث الآن" button,
// or the download's percentage while it runs. It takes no space when there is no offer.
class AccountBanner : public QWidget
{
    Q_OBJECT
public:
    explicit AccountBanner(Desk &desk, QWidget *parent = nullptr);

    QString text() const;
    QPushButton *installButton() const { return m_install; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    Desk &m_desk;
    Text *m_text;
    QPushButton *m_install;
};
