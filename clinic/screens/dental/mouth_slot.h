#pragma once

#include "value.h"

#include <functional>

#include <QList>
#include <QString>
#include <QWidget>

// What the dental chart hands its 3D view on every reload: the dentition shown ("permanent",
// "primary" or "mixed"), the selected teeth in selection order and the patient's dental items
// (every item that is not deleted, oldest first).
struct MouthModel
{
    QString view;
    QList<int> selected;
    Rows items;
};

// The 3D view of the mouth as the chart holds it: built once while the chart shows it, then fed
// each new model in place (its own choices, such as the jaw shown, stay).
class MouthView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void setModel(const MouthModel &model) = 0;
};

// The 3D view's place in the dental chart. The view is set once at start; while none is set the
// chart offers no choice of mode and always draws the flat chart.
namespace MouthSlot {

// Called with a tooth number picked in the scene; empty for a member who may not edit.
using Pick = std::function<void(int tooth)>;
using Factory = std::function<MouthView *(const MouthModel &model, Pick pick, QWidget *parent)>;

// Sets (or, with an empty factory, clears) the 3D view's builder.
void setFactory(Factory factory);
bool isSet();
// A new 3D view showing model, or null while no builder is set.
MouthView *view(const MouthModel &model, Pick pick, QWidget *parent);

} // namespace MouthSlot
