#pragma once

#include "dental_codes_data.h"
#include "mouth_slot.h"
#include "value.h"
#include "web/web_component.h"
#include "web/web_warm.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QPushButton;
class Spinner;
class Text;

// The patient's teeth as the 3D scene draws them: tooth number (as text) -> look, for every
// tooth of the items that has something to show. A look holds "g" (gone), "b" (body colour),
// "s" (face letter -> colour), "d" (first finding's colour), and, when the tooth has planned
// work, "p" true with "a", the look after the planned treatment.
QJsonObject dentalModel(const Rows &items);
// The look of one tooth's state: "g", "b", "s" and "d", each only when it applies.
QJsonObject _look(const ToothState &state);
// "#rrggbb" in lower case, without the alpha.
QString hexOf(const QColor &color);

// The whole model the scene takes: {"view", "selected", "teeth", "ortho"}.
QJsonObject mouthModel(const MouthModel &model);
// The FDI numbers of the teeth a dentition shows ("permanent", "primary" or "mixed"); the
// permanent teeth for any other value.
QList<int> mouthTeeth(const QString &view);

// The dental chart's 3D view: the mouth drawn in a web component, fed the chart's model, with
// a row of chips above it for the mouth now or after the planned treatment and for the jaws
// shown. A
// tooth picked in the scene goes to the pick callback (none for members who may not edit).
// The page holds no patient data: the view sends the model, the after-treatment choice and the
// jaw as messages. The scene is the shell's warm one when it is free (its page loaded and
// mounted): the view borrows it and gives it back, to be cleared, when it goes.
class Mouth3D : public MouthView
{
    Q_OBJECT
public:
    Mouth3D(const MouthModel &model, MouthSlot::Pick pick, QWidget *parent = nullptr);
    ~Mouth3D() override;

    void setModel(const MouthModel &model) override;

    bool isAfter() const { return m_after; }
    QString jaw() const { return m_jaw; }
    // The scene has mounted and told whether it can draw.
    bool isSceneReady() const { return m_sceneReady; }
    // The scene draws in 3D (false before it is ready and on computers without 3D).
    bool canDraw() const { return m_canDraw; }
    // The web component of the scene: null until the view has been made (from the event loop,
    // once the spinner has been drawn).
    WebComponent *component() const { return m_component; }
    // The page of every 3D view of this run: the stage and the script that mounts the scene on
    // it; empty when an asset cannot be read.
    static const QString &page();
    // The two assets the page runs first, the 3D library and the scene; empty when one cannot
    // be read.
    static const QStringList &scripts();

    static QString noticeText();
    // The scene as a kind of warm component: its name and how a new one loads the page.
    static QString kindName();
    static const WarmComponents::Kind &kind();

Q_SIGNALS:
    // The web component has been made and the page is loading.
    void started();
    // The scene is ready (canDraw tells whether it draws).
    void sceneReady();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startScene();
    void placeStage();
    void received(const QString &name, const QJsonArray &values);
    void onSceneReady(bool canDraw);
    void chooseAfter(bool after);
    void chooseJaw(const QString &jaw);
    void pushModel();
    void refreshChips();

    MouthModel m_model;
    QJsonObject m_json;
    MouthSlot::Pick m_pick;
    bool m_after = false;
    QString m_jaw = QStringLiteral("both");
    bool m_starting = false;
    bool m_sceneReady = false;
    bool m_canDraw = false;

    QWidget *m_chips = nullptr;
    QPushButton *m_now = nullptr;
    QPushButton *m_afterChip = nullptr;
    QList<QPair<QString, QPushButton *>> m_jawChips;
    QWidget *m_stage = nullptr;
    QWidget *m_waiting = nullptr;
    Spinner *m_spinner = nullptr;
    Text *m_notice = nullptr;
    QPointer<WebComponent> m_component;
};
