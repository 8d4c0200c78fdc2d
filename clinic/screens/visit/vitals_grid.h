#pragma once

#include <QList>
#include <QWidget>

class Field;
class QGridLayout;

// The vital signs: one row of equal inputs where their labels fit, else two rows (or more).
class VitalsGrid : public QWidget
{
public:
    explicit VitalsGrid(QWidget *parent = nullptr);

    void add(Field *field);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static constexpr int spacing = 10;

    // The most inputs a row holds with every label whole: all of them, else an even split.
    int columnsFor(int width) const;
    void arrange();

    QGridLayout *m_grid;
    QList<Field *> m_fields;
    int m_columns = 0;
};
