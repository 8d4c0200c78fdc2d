#pragma once

#include "dental_chart_data.h"
#include "dental_chart_state.h"
#include "dental_code_button.h"
#include "mouth_slot.h"
#include "panel.h"
#include "value.h"

#include <optional>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class Clinic;
class DentalHistory;
class FlatChart;
class FlowLayout;
class LiveBase;
class PlanPanel;
class Segmented;
class Text;
template<typename T> class Live;

// The dental chart of one patient: the teeth as a flat chart (or, when the program has one,
// a 3D mouth), the appliances worn now, the colour legend, the charting tools for owners and
// managers, the treatment plan and the history of dental work. Follows the store in place.
class DentalChart : public Panel
{
    Q_OBJECT
public:
    DentalChart(Clinic &clinic, const Row &patient, const QString &visitId = {}, QWidget *parent = nullptr);
    ~DentalChart() override;

    Clinic &cl() const { return m_clinic; }
    const Row &patient() const { return m_patient; }
    const QString &visitId() const { return m_visitId; }
    QString pid() const;
    // Whether the chart is drawn for a member who may edit it (an owner or a manager). The
    // member's role is read again on every draw, so a role changed by a pull takes effect on
    // an open chart.
    bool canEdit() const { return m_canEdit; }

    DentalChartState &state() { return m_state; }
    const DentalChartData &data() const { return m_data; }
    LiveBase *live() const;
    FlatChart *flat() const { return m_flat; }
    MouthView *mouth() const { return m_mouth; }
    DentalHistory *history() const { return m_history; }
    PlanPanel *plan() const { return m_plan; }
    Segmented *viewSelector() const { return m_viewSeg; }
    Segmented *modeSelector() const { return m_modeSeg; }

    // The rows of tooth numbers of a dentition, each from the viewer's left to right.
    static QList<QList<int>> rowsOf(const QString &view);
    // The dentition a patient's chart opens with, from the age in years.
    static QString viewForAge(std::optional<int> age);
    // The patient's items by tooth number (whole-mouth and jaw items left out).
    static QHash<int, Rows> byTooth(const Rows &items);
    // The appliance pills' texts of the items.
    static QStringList orthoPills(const Rows &items);

    // Draws the state and the latest data again.
    void refresh();

private:
    friend class DentalChartState;
    QWidget *build(QWidget *current, const DentalChartData &data);
    void refreshOrtho();
    // Follows the signed-in member's role: the tools, the hint, the plan's edit buttons and
    // the taps on the chart come and go with it.
    void applyRole();
    bool memberCanEdit() const;

    Clinic &m_clinic;
    const Row m_patient;
    const QString m_visitId;
    bool m_canEdit = false;
    DentalChartState m_state;
    DentalChartData m_data;

    Live<DentalChartData> *m_live = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_area = nullptr;
    FlatChart *m_flat = nullptr;
    QPointer<MouthView> m_mouth;
    QWidget *m_orthoBox = nullptr;
    FlowLayout *m_wrap = nullptr;
    QStringList m_orthoShown;
    QList<QWidget *> m_orthoPills;
    Text *m_hint = nullptr;
    QWidget *m_divider = nullptr;
    QWidget *m_toolsSlot = nullptr;
    QWidget *m_planSlot = nullptr;
    PlanPanel *m_plan = nullptr;
    DentalHistory *m_history = nullptr;
    Segmented *m_viewSeg = nullptr;
    Segmented *m_modeSeg = nullptr;
};
