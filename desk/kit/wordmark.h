#pragma once

#include <QWidget>

// The program's wordmark: the mark followed by the Latin name, drawn at a given height.
// It always reads left to right, whatever the layout direction.
class Wordmark : public QWidget
{
    Q_OBJECT
public:
    explicit Wordmark(int height, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont nameFont() const;
    int m_height;
};
