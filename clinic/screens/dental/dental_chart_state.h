#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

class DentalChart;
class FlowLayout;
class QAbstractButton;
class QLineEdit;
class QWidget;
class Segmented;
class Text;

// The chart's state and its charting tools (_DentalChartState). They belong to the panel, not to its loads,
// so the selection, the chosen faces, the typed price and the focus survive every reload.
class DentalChartState
{
public:
    explicit DentalChartState(DentalChart &chart);

    QList<int> selected; // in selection order, each once
    QSet<QString> faces; // face chips that are on; they apply to every selected tooth
    QMap<int, QSet<QString>> pickedFaces; // faces picked on a tooth's own cell
    QString status = QStringLiteral("planned");
    QString jaw = QStringLiteral("both");
    QString mode = QStringLiteral("2d");
    QString view; // "permanent", "primary" or "mixed"
    QString price() const; // the typed price

    void toggle(int tooth);
    void pickSurface(int tooth, const QString &face);
    QString surfacesOf(int tooth) const;
    void setMode(const QString &mode);
    // Records the code on the chart's selection; presses while a recording waits for its
    // reload (or its failure) are ignored.
    void add(const QString &code);
    bool isRecording() const { return m_recording; }

    // The tools (built once) and their update from the state.
    QWidget *_tools();
    void refreshTools();
    // The chart drew the load of this generation.
    void drawn(int generation);

    // The blue of the selected teeth, of the face chips that are on and of the legend's frame
    // of planned work.
    static QColor selectionBlue();

private:
    QWidget *group(const QString &caption, const QStringList &codes, QWidget *extra = nullptr);
    void clearSelection();

    DentalChart &m_chart;
    bool m_recording = false;
    int m_waitGeneration = -1;
    int m_drawnGeneration = -1;

    QWidget *m_tools = nullptr;
    QWidget *m_selection = nullptr;
    FlowLayout *m_selectionLine = nullptr;
    QList<QWidget *> m_selectionPills;
    QStringList m_selectionWords; // what the pills read, in order
    QAbstractButton *m_clear = nullptr;
    Text *m_nothingSelected = nullptr;
    Segmented *m_status = nullptr;
    QMap<QString, QAbstractButton *> m_chips;
    QLineEdit *m_price = nullptr;
    QWidget *m_toothGroups = nullptr; // the findings and the procedures
    Segmented *m_jaw = nullptr;
};
