#include "mouth3d.h"

#include "dental_colors.h"
#include "spinner.h"
#include "text.h"
#include "web/web_component.h"
#include "web/web_view.h"
#include "web/web_warm.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHash>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcMouth, "halvora.mouth", QtWarningMsg)

namespace {

const QString keyCode = QStringLiteral("code");
const QString keyStatus = QStringLiteral("status");
const QString keySurfaces = QStringLiteral("surfaces");

QJsonObject foldedLook(const Rows &items)
{
    return _look(toothState(items));
}

// The items a tooth will have once its planned work is done: the findings that the work
// treats (caries, fracture, abscess) are gone; missing and impacted teeth stay so.
Rows afterItems(const Rows &items)
{
    Rows after;
    for (const Row &item : items) {
        const QString code = s(item.value(keyCode));
        const QString status = s(item.value(keyStatus));
        const std::optional<DentalCode> entry = dentalCode(code);
        const bool finding = entry && entry->isFinding;
        const bool kept = status == QLatin1String("planned") || !finding || code == QLatin1String("missing")
            || code == QLatin1String("impacted");
        if (!kept)
            continue;
        after.append(
            Row { { keyCode, item.value(keyCode) },
                  { keyStatus, status == QLatin1String("planned") ? QStringLiteral("done") : status },
                  { keySurfaces, item.value(keySurfaces) } });
    }
    return after;
}

// The scene's page: its styles, the stage, and the script that mounts the scene (the two
// assets run before it) and ties it to the bridge. It holds no data: the model comes as
// messages.
const char *const pageHead = R"HTML(<!doctype html>
<html dir="ltr"><head><meta charset="utf-8"><style>
html,body{margin:0;height:100%;overflow:hidden;background:radial-gradient(circle at 50% 38%,#ffffff,#dfe8e7);font-family:system-ui,sans-serif}
#stage{position:fixed;left:0;top:0;right:0;bottom:0}
.d3-side{position:absolute;left:0;top:0;font-size:11px;color:#6b6a66;pointer-events:none;white-space:nowrap;will-change:transform}
.d3-tag{position:absolute;left:0;top:0;font:bold 12px monospace;color:#fff;background:#0f172a;padding:0 7px;border-radius:7px;pointer-events:none;white-space:nowrap;will-change:transform}
.d3-tag[hidden]{display:none}
</style></head><body><div id="stage"></div>
)HTML";

//
// The page serves one view after another: "begin" starts a view with its model and choices
// and is answered "ready" with whether the scene draws; "clear" takes the scene back to what
// it was when mounted.
const char *const pageMount = R"JS(
(function () {
  var scene = null;
  try {
    scene = HalvoraDental3D.mount(document.getElementById('stage'), {
      onPick: function (tooth) { halvora.post('pick', tooth); },
      labels: { right: 'يمين المريض', left: 'يسار المريض' }
    });
  } catch (e) {
    scene = null;
  }
  window.mouth = scene;
  var webgl = !!(scene && scene.webgl === true);
  halvora.on('begin', function (model, after, jaw) {
    if (window.mouth) window.mouth.begin(model, after === true, String(jaw));
    halvora.post('ready', webgl);
  });
  halvora.on('model', function (model) { window.mouth && window.mouth.update(model); });
  halvora.on('after', function (on) { window.mouth && window.mouth.setAfter(on === true); });
  halvora.on('jaw', function (jaw) { window.mouth && window.mouth.setJaw(String(jaw)); });
  halvora.on('clear', function () { window.mouth && window.mouth.clear(); });
})();
)JS";

QString readAsset(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcMouth) << "cannot read" << path;
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// A script element holding a script of ours: a closing tag inside it cannot end it early.
QString scriptElement(const QString &text)
{
    QString safe = text;
    safe.replace(QLatin1String("</script"), QLatin1String("<\\/script"), Qt::CaseInsensitive);
    return QStringLiteral("<script>") + safe + QStringLiteral("</script>\n");
}

} // namespace

QString hexOf(const QColor &color)
{
    const quint32 rgb = color.rgba() & 0x00ffffffu;
    return QLatin1Char('#') + QStringLiteral("%1").arg(rgb, 6, 16, QLatin1Char('0')).toLower();
}

QJsonObject _look(const ToothState &state)
{
    QJsonObject look;
    if (state.absent)
        look.insert(QStringLiteral("g"), true);
    if (!state.code.isEmpty()) {
        const std::optional<DentalCode> entry = dentalCode(state.code);
        if (!entry || !entry->isSurface || state.faces.isEmpty())
            look.insert(QStringLiteral("b"), hexOf(dentalColor(state.code)));
    }
    if (!state.faces.isEmpty()) {
        QJsonObject faces;
        for (const auto &[letter, color] : state.faces)
            faces.insert(letter, hexOf(toColor(color)));
        look.insert(QStringLiteral("s"), faces);
    }
    if (!state.findings.isEmpty())
        look.insert(QStringLiteral("d"), hexOf(dentalColor(state.findings.first())));
    return look;
}

QJsonObject dentalModel(const Rows &items)
{
    QList<qint64> order;
    QHash<qint64, Rows> groups;
    for (const Row &item : items) {
        const qint64 tooth = i(item.value(QStringLiteral("tooth")));
        if (tooth <= 0)
            continue;
        auto group = groups.find(tooth);
        if (group == groups.end()) {
            order.append(tooth);
            group = groups.insert(tooth, {});
        }
        group->append(item);
    }
    QJsonObject teeth;
    for (const qint64 tooth : order) {
        const Rows &group = groups[tooth];
        QJsonObject look = foldedLook(group);
        const bool planned = std::any_of(group.begin(), group.end(), [](const Row &item) {
            return s(item.value(keyStatus)) == QLatin1String("planned");
        });
        if (planned) {
            look.insert(QStringLiteral("p"), true);
            look.insert(QStringLiteral("a"), foldedLook(afterItems(group)));
        }
        if (!look.isEmpty())
            teeth.insert(QString::number(tooth), look);
    }
    return teeth;
}

QJsonObject mouthModel(const MouthModel &model)
{
    QJsonArray selected;
    for (const int tooth : model.selected)
        selected.append(tooth);
    return QJsonObject {
        { QStringLiteral("view"), model.view },
        { QStringLiteral("selected"), selected },
        { QStringLiteral("teeth"), dentalModel(model.items) },
        { QStringLiteral("ortho"), QJsonObject::fromVariantMap(dentalOrtho(model.items).toMap()) },
    };
}

QList<int> mouthTeeth(const QString &view)
{
    static const QList<int> permanent { 18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28,
                                        48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38 };
    static const QList<int> primary { 55, 54, 53, 52, 51, 61, 62, 63, 64, 65,
                                      85, 84, 83, 82, 81, 71, 72, 73, 74, 75 };
    if (view == QLatin1String("primary"))
        return primary;
    if (view == QLatin1String("mixed"))
        return permanent + primary;
    return permanent;
}

const QStringList &Mouth3D::scripts()
{
    static const QStringList texts = [] {
        const QString library = readAsset(QStringLiteral(":/mouth/three.min.js"));
        const QString scene = readAsset(QStringLiteral(":/mouth/dental3d.js"));
        if (library.isEmpty() || scene.isEmpty())
            return QStringList();
        return QStringList { library, scene };
    }();
    return texts;
}

const QString &Mouth3D::page()
{
    static const QString text = scripts().isEmpty() ? QString()
                                                    : QString::fromUtf8(pageHead)
            + scriptElement(QString::fromUtf8(pageMount)) + QStringLiteral("</body></html>\n");
    return text;
}

QString Mouth3D::noticeText()
{
    return QStringLiteral("العرض ثلاثي الأبعاد غير متاح على هذا الجهاز.");
}

QString Mouth3D::kindName()
{
    return QStringLiteral("mouth3d");
}

const WarmComponents::Kind &Mouth3D::kind()
{
    static const WarmComponents::Kind mouth { noticeText(), [](WebComponent *component) {
                                                 if (page().isEmpty())
                                                     return; // the spinner stays
                                                 if (WebComponentView *view = component->view())
                                                     view->setBackgroundColor(Qt::transparent);
                                                 component->load(page(), scripts());
                                             } };
    return mouth;
}

Mouth3D::Mouth3D(const MouthModel &model, MouthSlot::Pick pick, QWidget *parent)
    : MouthView(parent)
    , m_model(model)
    , m_json(mouthModel(model))
    , m_pick(std::move(pick))
{
    setFixedHeight(440);
    setAttribute(Qt::WA_StyledBackground, true);
    setObjectName(QStringLiteral("mouth3d"));
    setStyleSheet(QStringLiteral("#mouth3d{background:#eef3f2;border-radius:10px}"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The chips have a row of their own above the scene: a web view draws over anything
    // placed on it.
    m_chips = new QWidget(this);
    m_chips->setObjectName(QStringLiteral("mouthChips"));
    auto *row = new QHBoxLayout(m_chips);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(6);
    const auto makeChip = [this, row](const QString &label) {
        auto *chip = new QPushButton(label, m_chips);
        chip->setProperty("kind", QStringLiteral("chip"));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFocusPolicy(Qt::TabFocus);
        row->addWidget(chip);
        return chip;
    };
    m_now = makeChip(QStringLiteral("الآن"));
    m_afterChip = makeChip(QStringLiteral("بعد العلاج"));
    connect(m_now, &QPushButton::clicked, this, [this] { chooseAfter(false); });
    connect(m_afterChip, &QPushButton::clicked, this, [this] { chooseAfter(true); });
    row->addStretch(1);
    const QList<QPair<QString, QString>> jaws { { QStringLiteral("both"), QStringLiteral("الفكّان") },
                                                { QStringLiteral("upper"), QStringLiteral("العلوي") },
                                                { QStringLiteral("lower"), QStringLiteral("السفلي") } };
    for (const auto &[key, label] : jaws) {
        QPushButton *chip = makeChip(label);
        const QString jaw = key;
        connect(chip, &QPushButton::clicked, this, [this, jaw] { chooseJaw(jaw); });
        m_jawChips.append({ key, chip });
    }
    refreshChips();
    column->addWidget(m_chips);

    // Below the chips, the scene, or while it starts the spinner, or the notice of a computer
    // without 3D, each in the whole place.
    m_stage = new QWidget(this);
    m_stage->installEventFilter(this);
    column->addWidget(m_stage, 1);

    m_waiting = new QWidget(m_stage);
    auto *waiting = new QVBoxLayout(m_waiting);
    waiting->setContentsMargins(24, 24, 24, 24);
    m_spinner = new Spinner(28, Theme::ink, m_waiting);
    waiting->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_notice = new Text(noticeText(), ts(13.5, { .c = Theme::secondary }), m_waiting);
    m_notice->setObjectName(QStringLiteral("mouthNotice"));
    m_notice->setMode(Text::Mode::Wrap);
    m_notice->setAlign(Text::Align::Center);
    m_notice->hide();
    waiting->addWidget(m_notice, 0, Qt::AlignCenter);

    // Starting a web view holds the program's thread for a while: the spinner shows first, and
    // the view is made from the event loop once the spinner has been drawn.
    m_spinner->installEventFilter(this);
}

Mouth3D::~Mouth3D()
{
    // The shell's warm scene waits for the next view.
    WarmComponents::giveBack(m_component);
}

bool Mouth3D::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_spinner && event->type() == QEvent::Paint && !m_starting) {
        m_starting = true;
        QTimer::singleShot(0, this, &Mouth3D::startScene);
    } else if (watched == m_stage && event->type() == QEvent::Resize) {
        placeStage();
    }
    return MouthView::eventFilter(watched, event);
}

// The waiting place and the scene both fill the stage, shown or not, so that the page loads
// at the size it is shown at.
void Mouth3D::placeStage()
{
    const QRect area = m_stage->rect();
    if (m_waiting)
        m_waiting->setGeometry(area);
    if (m_component)
        m_component->setGeometry(area);
}

void Mouth3D::startScene()
{
    if (m_component)
        return;
    // The shell's warm scene when it is free: its page loaded and its scene mounted.
    m_component = WarmComponents::borrow(kindName(), kind(), m_stage);
    connect(m_component, &WebComponent::received, this, &Mouth3D::received);
    placeStage();
    if (!m_component->hasView()) {
        // No web view on this computer: the component shows the notice.
        m_waiting->hide();
        m_component->show();
    } else {
        // The view waits hidden, behind the spinner, and takes its place once the scene has
        // begun with this model and the choices made so far.
        m_component->send(QStringLiteral("begin"), QJsonArray { m_json, m_after, m_jaw });
    }
    Q_EMIT started();
}

void Mouth3D::setModel(const MouthModel &model)
{
    m_model = model;
    QJsonObject json = mouthModel(model);
    // The chart rebuilds more often than its model changes; the scene redraws only for news.
    if (json == m_json)
        return;
    m_json = std::move(json);
    pushModel();
}

void Mouth3D::received(const QString &name, const QJsonArray &values)
{
    if (name == QLatin1String("ready")) {
        onSceneReady(!values.isEmpty() && values.at(0).toBool());
        return;
    }
    if (name != QLatin1String("pick") || values.isEmpty() || !m_pick)
        return;
    const qint64 tooth = i(values.at(0).toVariant());
    // Only the teeth of the dentition shown: anything else the page might send is dropped.
    if (!mouthTeeth(m_model.view).contains(int(tooth)))
        return;
    m_pick(int(tooth));
}

void Mouth3D::onSceneReady(bool canDraw)
{
    if (m_sceneReady)
        return;
    m_sceneReady = true;
    m_canDraw = canDraw;
    m_spinner->hide();
    if (canDraw) {
        m_waiting->hide();
        m_component->show();
    } else {
        m_notice->show();
    }
    Q_EMIT sceneReady();
}

// Once the scene has been told to begin, what changes follows it in order; before that, the
// beginning carries it.
void Mouth3D::pushModel()
{
    if (m_component)
        m_component->send(QStringLiteral("model"), QJsonArray { m_json });
}

void Mouth3D::chooseAfter(bool after)
{
    m_after = after;
    refreshChips();
    if (m_component)
        m_component->send(QStringLiteral("after"), QJsonArray { after });
}

void Mouth3D::chooseJaw(const QString &jaw)
{
    m_jaw = jaw;
    refreshChips();
    if (m_component)
        m_component->send(QStringLiteral("jaw"), QJsonArray { jaw });
}

void Mouth3D::refreshChips()
{
    m_now->setChecked(!m_after);
    m_afterChip->setChecked(m_after);
    for (const auto &[key, chip] : std::as_const(m_jawChips))
        chip->setChecked(key == m_jaw);
}
