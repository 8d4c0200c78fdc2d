#pragma once

#include <functional>

#include <QLineEdit>

// A one-line search input of a fixed width with a search icon at its start. It takes the
// keyboard focus when shown and reports every change of its text at once, untrimmed.
class SearchBox : public QLineEdit
{
    Q_OBJECT
public:
    SearchBox(const QString &hint, qreal width, std::function<void(const QString &)> onChanged = {},
              QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
};
