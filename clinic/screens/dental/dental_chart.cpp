#include "dental_chart.h"

#include "buttons.h"
#include "click_guard.h"
#include "clinic/clinic_error.h"
#include "clinic/repo.h"
#include "dental_colors.h"
#include "dental_data.h"
#include "dental_flat.h"
#include "dental_history.h"
#include "dental_plan.h"
#include "desk.h"
#include "digits.h"
#include "digits_formatter.h"
#include "flow_layout.h"
#include "live.h"
#include "money.h"
#include "mouth_slot.h"
#include "pill.h"
#include "segmented.h"
#include "text.h"
#include "theme.h"
#include "toast.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

const QColor selectionBlue { 0x1e, 0x54, 0xe6 };
const QColor orthoPill { 0x9d, 0x17, 0x4d };

QString text(const Row &row, const char *column)
{
    return s(row.value(QString::fromLatin1(column)));
}

QIcon dotIcon(const QColor &color)
{
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(5, 5, 10, 10));
    return QIcon(pixmap);
}

// A round chip of one face letter; on while its letter is among the chosen faces.
class FaceChip : public QAbstractButton
{
public:
    FaceChip(const QString &letter, const QString &name, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(letter);
        setToolTip(name);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(32, 32);
        setObjectName(QStringLiteral("faceChip_") + letter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(selectionBlue);
        } else {
            painter.setPen(QPen(Theme::outline, 1));
            painter.setBrush(Qt::white);
        }
        painter.drawEllipse(circle);
        painter.setPen(isChecked() ? QColor(Qt::white) : Theme::ink);
        painter.setFont(bodyFont(13, 600));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// A wrapping line that asks for the height its items take at its width, so that the
// columns and scroll areas around it give it that height whatever they make of height for width.
class WrapBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        fit();
    }
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            fit();
        return QWidget::event(event);
    }

private:
    void fit()
    {
        if (!layout() || width() <= 0)
            return;
        const int needed = layout()->heightForWidth(width());
        if (needed > 0 && needed != minimumHeight())
            setMinimumHeight(needed);
    }
};

QWidget *flowBox(FlowLayout **layout, int spacing = 8)
{
    auto *box = new WrapBox;
    *layout = new FlowLayout(box, spacing, spacing);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    return box;
}

Text *caption(const QString &words)
{
    return new Text(words, ts(12, { .c = Theme::secondary, .w = 600 }));
}

// The title bar's selectors: the dentition, and the mode when the program has a 3D view.
QWidget *selectors()
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *view = new Segmented({ { QStringLiteral("permanent"), QStringLiteral("دائمة") },
                                 { QStringLiteral("primary"), QStringLiteral("لبنية") },
                                 { QStringLiteral("mixed"), QStringLiteral("مختلطة") } },
                               false, box);
    view->setObjectName(QStringLiteral("viewSelector"));
    row->addWidget(view);
    if (MouthSlot::isSet()) {
        auto *mode = new Segmented({ { QStringLiteral("2d"), QStringLiteral("2D") },
                                     { QStringLiteral("3d"), QStringLiteral("3D") } },
                                   false, box);
        mode->setObjectName(QStringLiteral("modeSelector"));
        row->addWidget(mode);
    }
    return box;
}

QCoro::Task<DentalChartData> loadChart(Clinic *clinic, QString patientId,
                                       std::shared_ptr<DentalChartLoads> loads)
{
    // After the first load only the item rows written since are read again.
    if (!loads->last)
        loads->itemChanges->clear();
    DentalChartData data = loads->last
        ? reloadDentalChart(*clinic, patientId, *loads->last, *loads->itemChanges)
        : loadDentalChart(*clinic, patientId);
    loads->last = data;
    co_return data;
}

bool isOrtho(const QString &code)
{
    return !orthoKind(code).isEmpty();
}

} // namespace

// ---- CodeButton

CodeButton::CodeButton(const QString &code, std::function<void()> onPressed, QWidget *parent)
    : QPushButton(dentalLabel(code), parent)
    , code(code)
    , onPressed(std::move(onPressed))
{
    setObjectName(QStringLiteral("code_") + code);
    setProperty("kind", QStringLiteral("outlined"));
    setFont(bodyFont(13, 500));
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(false);
    setIcon(dotIcon(dentalColor(code)));
    setIconSize(QSize(20, 20));
    ClickGuard::watch(this);
    connect(this, &QPushButton::clicked, this, [this] {
        if (this->onPressed)
            this->onPressed();
    });
}

void CodeButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click: its release must not press the button again.
    m_secondPress = true;
    QPushButton::mouseDoubleClickEvent(event);
}

void CodeButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_secondPress) {
        m_secondPress = false;
        setDown(false);
        event->accept();
        return;
    }
    QPushButton::mouseReleaseEvent(event);
}

// ---- DentalChartState

DentalChartState::DentalChartState(DentalChart &chart)
    : m_chart(chart)
{ }

QString DentalChartState::price() const
{
    return m_price ? m_price->text() : QString();
}

void DentalChartState::toggle(int tooth)
{
    if (selected.contains(tooth)) {
        selected.removeAll(tooth);
        pickedFaces.remove(tooth);
    } else {
        selected << tooth;
    }
    m_chart.refresh();
}

void DentalChartState::pickSurface(int tooth, const QString &face)
{
    if (!selected.contains(tooth))
        selected << tooth;
    QSet<QString> &picked = pickedFaces[tooth];
    if (picked.contains(face))
        picked.remove(face);
    else
        picked.insert(face);
    if (picked.isEmpty())
        pickedFaces.remove(tooth);
    m_chart.refresh();
}

QString DentalChartState::surfacesOf(int tooth) const
{
    QString letters;
    const QSet<QString> picked = pickedFaces.value(tooth);
    for (const auto &[letter, name] : faceNames())
        if (faces.contains(letter) || picked.contains(letter))
            letters += letter;
    return letters;
}

void DentalChartState::setMode(const QString &next)
{
    mode = next == QStringLiteral("3d") && MouthSlot::isSet() ? QStringLiteral("3d") : QStringLiteral("2d");
    m_chart.refresh();
    try {
        storeDentalMode(m_chart.cl(), mode);
    } catch (const std::exception &) {
        // The choice still holds for this chart; only the next chart opens in the flat view.
    }
}

void DentalChartState::add(const QString &code)
{
    if (m_recording)
        return;
    QMap<int, QString> facesPerTooth;
    for (int tooth : selected)
        facesPerTooth.insert(tooth, surfacesOf(tooth));
    std::optional<double> typedPrice;
    const QString typed = price().trimmed();
    if (!typed.isEmpty())
        typedPrice = n(latinDigits(typed));
    const QList<int> teeth = selected;

    m_recording = true;
    LiveBase *live = m_chart.live();
    const int before = live ? live->generation() : 0;
    int written = 0;
    try {
        written = DentalWork(m_chart.cl())
                      .addDental(m_chart.pid(), teeth, code, jaw, typedPrice, status, facesPerTooth,
                                 m_chart.visitId());
    } catch (const ClinicError &error) {
        m_recording = false;
        toast(&m_chart, error.message(), true);
        return;
    } catch (const std::exception &error) {
        m_recording = false;
        toast(&m_chart, QString::fromUtf8(error.what()), true);
        return;
    }

    const std::optional<DentalCode> entry = dentalCode(code);
    const bool general = entry && entry->isGeneral;
    QString place;
    if (isOrtho(code)) {
        place = jaw == QStringLiteral("upper") ? QStringLiteral("الفك العلوي")
            : jaw == QStringLiteral("lower")   ? QStringLiteral("الفك السفلي")
                                               : QStringLiteral("كامل الفم");
    } else if (general) {
        place = QStringLiteral("كامل الفم");
    } else {
        QStringList numbers;
        for (int tooth : teeth)
            numbers << QString::number(tooth);
        place = numbers.join(QStringLiteral("، "));
    }
    QString message = dentalLabel(code) + QStringLiteral(" · ") + place;
    if (written > 1)
        message += QStringLiteral(" (") + QString::number(written) + QLatin1Char(')');
    toast(&m_chart, message);

    if (!general) {
        faces.clear();
        pickedFaces.clear();
        if (m_price)
            m_price->clear();
        m_chart.refresh();
    }
    // Presses stay ignored until the chart has drawn the load that follows this write.
    if (!live || live->generation() == before || m_drawnGeneration >= live->generation()) {
        m_recording = false;
        m_waitGeneration = -1;
    } else {
        m_waitGeneration = live->generation();
    }
}

void DentalChartState::drawn(int generation)
{
    m_drawnGeneration = generation;
    if (m_recording && m_waitGeneration >= 0 && generation >= m_waitGeneration) {
        m_recording = false;
        m_waitGeneration = -1;
    }
}

void DentalChartState::clearSelection()
{
    selected.clear();
    pickedFaces.clear();
    faces.clear();
    m_chart.refresh();
}

QWidget *DentalChartState::group(const QString &title, const QStringList &codes, QWidget *extra)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(caption(title));
    if (extra)
        head->addWidget(extra);
    head->addStretch(1);
    column->addLayout(head);
    FlowLayout *line = nullptr;
    QWidget *buttons = flowBox(&line, 6);
    for (const QString &code : codes)
        line->addWidget(new CodeButton(
            code, [this, code] { add(code); }, buttons));
    column->addWidget(buttons);
    return box;
}

QWidget *DentalChartState::_tools()
{
    if (m_tools)
        return m_tools;
    m_tools = new QWidget;
    m_tools->setObjectName(QStringLiteral("chartTools"));
    auto *column = new QVBoxLayout(m_tools);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // 1. The selected teeth, or the line that says none is.
    m_selection = flowBox(&m_selectionLine, 6);
    m_selection->setObjectName(QStringLiteral("selectionLine"));
    m_clear = Buttons::text(QStringLiteral("إلغاء التحديد"));
    QObject::connect(m_clear, &QAbstractButton::clicked, &m_chart, [this] { clearSelection(); });
    m_selectionLine->addWidget(m_clear);
    column->addWidget(m_selection);
    m_nothingSelected = new Text(QStringLiteral("لم تحدد سناً بعد — إجراءات كامل الفم والتقويم متاحة دائماً."),
                                 ts(13, { .c = Theme::secondary }));
    m_nothingSelected->setMode(Text::Mode::Wrap);
    column->addWidget(m_nothingSelected);

    // 2. Status, faces and price.
    FlowLayout *options = nullptr;
    QWidget *optionsBox = flowBox(&options, 12);
    m_status = new Segmented({ { QStringLiteral("planned"), QStringLiteral("مخطط") },
                               { QStringLiteral("done"), QStringLiteral("أُنجز اليوم") },
                               { QStringLiteral("existing"), QStringLiteral("موجود سابقاً") } });
    m_status->setObjectName(QStringLiteral("statusSelector"));
    m_status->setValue(status);
    QObject::connect(m_status, &Segmented::activated, &m_chart, [this](const QString &key) { status = key; });
    options->addWidget(m_status);
    auto *chips = new QWidget;
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 4, 0, 4);
    chipRow->setSpacing(6);
    for (const auto &[letter, name] : faceNames()) {
        auto *chip = new FaceChip(letter, name, chips);
        const QString key = letter;
        QObject::connect(chip, &QAbstractButton::toggled, &m_chart, [this, key](bool on) {
            if (on == faces.contains(key))
                return;
            if (on)
                faces.insert(key);
            else
                faces.remove(key);
            m_chart.refresh();
        });
        m_chips.insert(letter, chip);
        chipRow->addWidget(chip);
    }
    options->addWidget(chips);
    auto *priceBox = new QWidget;
    auto *priceRow = new QHBoxLayout(priceBox);
    priceRow->setContentsMargins(0, 0, 0, 0);
    priceRow->setSpacing(6);
    m_price = new QLineEdit(priceBox);
    m_price->setObjectName(QStringLiteral("dentalPrice"));
    m_price->setFixedWidth(150);
    m_price->setPlaceholderText(QStringLiteral("السعر (اختياري)"));
    m_price->setValidator(new DigitsFormatter(m_price));
    priceRow->addWidget(m_price);
    priceRow->addWidget(new Text(Money::symbol(), ts(13, { .c = Theme::secondary }), priceBox));
    options->addWidget(priceBox);
    column->addWidget(optionsBox);

    // 3. Findings and procedures, for the selected teeth.
    QStringList findings, procedures, orthodontic, wholeMouth;
    for (const DentalCode &code : dentalCodes()) {
        if (code.isFinding)
            findings << code.code;
        else if (!code.isGeneral)
            procedures << code.code;
        else if (isOrtho(code.code))
            continue;
        else
            wholeMouth << code.code;
    }
    for (const auto &[code, kind] : orthoKinds())
        orthodontic << code;
    m_findings = group(QStringLiteral("ما وجدته"), findings);
    m_procedures = group(QStringLiteral("الإجراءات"), procedures);
    column->addWidget(m_findings);
    column->addWidget(m_procedures);

    // 4. Orthodontics, with the jaw of the next appliance.
    m_jaw = new Segmented({ { QStringLiteral("both"), QStringLiteral("الفكّان") },
                            { QStringLiteral("upper"), QStringLiteral("العلوي") },
                            { QStringLiteral("lower"), QStringLiteral("السفلي") } });
    m_jaw->setObjectName(QStringLiteral("jawSelector"));
    m_jaw->setValue(jaw);
    QObject::connect(m_jaw, &Segmented::activated, &m_chart, [this](const QString &key) { jaw = key; });
    column->addWidget(group(QStringLiteral("تقويم أسنان"), orthodontic, m_jaw));

    // 5. The whole mouth.
    column->addWidget(group(QStringLiteral("كامل الفم"), wholeMouth));
    refreshTools();
    return m_tools;
}

void DentalChartState::refreshTools()
{
    if (!m_tools)
        return;
    QStringList wordsOfPills;
    for (int tooth : std::as_const(selected)) {
        QString words = QString::number(tooth);
        const QString letters = surfacesOf(tooth);
        if (!letters.isEmpty())
            words += QStringLiteral(" · ") + letters;
        wordsOfPills << words;
    }
    // The pills are made again only when what they read changed.
    if (wordsOfPills != m_selectionWords || m_selectionPills.size() != wordsOfPills.size()) {
        for (QWidget *pill : std::as_const(m_selectionPills)) {
            m_selectionLine->removeWidget(pill);
            pill->deleteLater();
        }
        m_selectionPills.clear();
        m_selectionLine->removeWidget(m_clear);
        for (const QString &words : std::as_const(wordsOfPills)) {
            auto *pill = new Pill(words, selectionBlue, m_selection);
            pill->setObjectName(QStringLiteral("selectedTooth"));
            m_selectionLine->addWidget(pill);
            m_selectionPills << pill;
        }
        m_selectionLine->addWidget(m_clear);
        m_selectionWords = wordsOfPills;
    }
    const bool any = !selected.isEmpty();
    m_selection->setVisible(any);
    m_nothingSelected->setVisible(!any);
    m_findings->setVisible(any);
    m_procedures->setVisible(any);
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it) {
        const QSignalBlocker quiet(it.value());
        it.value()->setChecked(faces.contains(it.key()));
    }
    m_status->setValue(status);
    m_jaw->setValue(jaw);
    m_selection->updateGeometry();
}

// ---- DentalChart

DentalChart::DentalChart(Clinic &clinic, const Row &patient, const QString &visitId, QWidget *parent)
    : Panel(QStringLiteral("مخطط الأسنان"), new QWidget, selectors(), QMargins(16, 14, 16, 16), parent)
    , m_clinic(clinic)
    , m_patient(patient)
    , m_visitId(visitId)
    , m_state(*this)
{
    setObjectName(QStringLiteral("dentalChart"));
    m_state.view = viewForAge(Clinic::age(patient.value(QStringLiteral("birth_date"))));
    if (MouthSlot::isSet()) {
        try {
            if (storedDentalMode(clinic) == QStringLiteral("3d"))
                m_state.mode = QStringLiteral("3d");
        } catch (const std::exception &) {
            // An unreadable choice leaves the flat chart.
        }
    }

    m_viewSeg = findChild<Segmented *>(QStringLiteral("viewSelector"));
    m_viewSeg->setValue(m_state.view);
    connect(m_viewSeg, &Segmented::activated, this, [this](const QString &key) {
        m_state.view = key;
        refresh();
    });
    m_modeSeg = findChild<Segmented *>(QStringLiteral("modeSelector"));
    if (m_modeSeg) {
        m_modeSeg->setValue(m_state.mode);
        connect(m_modeSeg, &Segmented::activated, this, [this](const QString &key) { m_state.setMode(key); });
    }

    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_content = new QWidget;
    auto *contentColumn = new QVBoxLayout(m_content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(12);
    m_area = new QWidget(m_content);
    auto *areaColumn = new QVBoxLayout(m_area);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    m_flat = new FlatChart(m_area);
    areaColumn->addWidget(m_flat);
    contentColumn->addWidget(m_area);
    m_orthoBox = flowBox(&m_wrap, 10);
    m_orthoBox->setObjectName(QStringLiteral("legendLine"));
    for (const char *code : { "caries", "filling", "rct", "crown", "extraction", "implant" }) {
        const QString key = QString::fromLatin1(code);
        m_wrap->addWidget(new LegendEntry(dentalColor(key), dentalLabel(key), false, m_orthoBox));
    }
    m_wrap->addWidget(
        new LegendEntry(selectionBlue, QStringLiteral("إطار أزرق = عمل مخطط"), true, m_orthoBox));
    contentColumn->addWidget(m_orthoBox);

    m_hint = new Text(QStringLiteral("اضغط على رقم السن لتحديده، أو على أحد وجوهه لتحديد هذا السطح مباشرة."),
                      ts(12.5, { .c = Theme::secondary }), child());
    m_hint->setMode(Text::Mode::Wrap);
    column->addWidget(m_hint);
    auto *divider = new QFrame(child());
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::css(Theme::border)));
    m_divider = divider;
    column->addWidget(m_divider);
    // The tools are built the first time the member may edit.
    m_toolsSlot = new QWidget(child());
    auto *toolsColumn = new QVBoxLayout(m_toolsSlot);
    toolsColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_toolsSlot);
    m_canEdit = !memberCanEdit(); // so that the first applyRole() sets everything
    applyRole();
    m_planSlot = new QWidget(child());
    auto *planColumn = new QVBoxLayout(m_planSlot);
    planColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_planSlot);
    m_history = new DentalHistory(child());
    column->addWidget(m_history);

    const QString patientId = pid();
    Clinic *shared = &clinic;
    auto loads = std::make_shared<DentalChartLoads>();
    loads->itemChanges = clinic.desk.db().watch(QStringLiteral("cl_dental_items"));
    auto *live = new Live<DentalChartData>(
        clinic.desk.db(), [shared, patientId, loads] { return loadChart(shared, patientId, loads); },
        [this](QWidget *current, const DentalChartData &data) { return build(current, data); }, { patientId },
        child());
    m_live = live;
    column->insertWidget(0, live);
    // A change of the signed-in member (a sign-in, a pulled role) shows without waiting for a reload.
    connect(&clinic.desk, &Desk::changed, this, [this] {
        if (memberCanEdit() != m_canEdit)
            refresh();
    });
}

bool DentalChart::memberCanEdit() const
{
    const QString role = m_clinic.desk.userRole();
    return role == QStringLiteral("owner") || role == QStringLiteral("manager");
}

void DentalChart::applyRole()
{
    const bool editable = memberCanEdit();
    if (editable == m_canEdit)
        return;
    m_canEdit = editable;
    if (editable && m_toolsSlot->layout()->count() == 0)
        m_toolsSlot->layout()->addWidget(m_state._tools());
    m_divider->setVisible(editable);
    m_toolsSlot->setVisible(editable);
    if (!editable) {
        // A member who may not edit has nothing selected to record on.
        m_state.selected.clear();
        m_state.pickedFaces.clear();
        m_state.faces.clear();
    }
    if (m_plan)
        m_plan->setCanEdit(editable);
    // The 3D view takes its pick action when it is made: it is made again with the new one.
    if (m_mouth) {
        m_mouth->hide();
        m_mouth->deleteLater();
        m_mouth = nullptr;
    }
}

DentalChart::~DentalChart() = default;

QString DentalChart::pid() const
{
    return text(m_patient, "id");
}

LiveBase *DentalChart::live() const
{
    return m_live;
}

QList<QList<int>> DentalChart::rowsOf(const QString &view)
{
    const QList<int> upper { 18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28 };
    const QList<int> lower { 48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38 };
    const QList<int> primaryUpper { 55, 54, 53, 52, 51, 61, 62, 63, 64, 65 };
    const QList<int> primaryLower { 85, 84, 83, 82, 81, 71, 72, 73, 74, 75 };
    if (view == QStringLiteral("primary"))
        return { primaryUpper, primaryLower };
    if (view == QStringLiteral("mixed"))
        return { upper, primaryUpper, primaryLower, lower };
    return { upper, lower };
}

QString DentalChart::viewForAge(std::optional<int> age)
{
    if (!age)
        return QStringLiteral("permanent");
    if (*age <= 5)
        return QStringLiteral("primary");
    if (*age <= 12)
        return QStringLiteral("mixed");
    return QStringLiteral("permanent");
}

QHash<int, Rows> DentalChart::byTooth(const Rows &items)
{
    QHash<int, Rows> teeth;
    for (const Row &item : items) {
        const qint64 tooth = i(item.value(QStringLiteral("tooth")));
        if (tooth > 0)
            teeth[int(tooth)] << item;
    }
    return teeth;
}

QStringList DentalChart::orthoPills(const Rows &items)
{
    const DentalOrtho ortho = dentalOrtho(items);
    const QString upper = ortho.now.upper;
    const QString lower = ortho.now.lower;
    if (!upper.isEmpty() && upper == lower)
        return { dentalLabel(orthoCode(upper)) };
    QStringList pills;
    if (!upper.isEmpty())
        pills << dentalLabel(orthoCode(upper)) + QStringLiteral(" · العلوي");
    if (!lower.isEmpty())
        pills << dentalLabel(orthoCode(lower)) + QStringLiteral(" · السفلي");
    return pills;
}

QWidget *DentalChart::build(QWidget *current, const DentalChartData &data)
{
    Q_UNUSED(current);
    applyRole();
    m_data = data;
    m_flat->setItems(byTooth(data.items));
    // What follows the items alone is drawn once per load, not on every tap.
    refreshOrtho();
    m_history->setItems(m_data.items);
    if (!m_plan) {
        m_plan = new PlanPanel(m_clinic, pid(), data.items, data.plan, m_visitId, m_canEdit, m_patient,
                               m_planSlot);
        m_planSlot->layout()->addWidget(m_plan);
    } else {
        m_plan->setData(data.items, data.plan, m_patient);
    }
    refresh();
    m_state.drawn(m_live ? m_live->generation() : 0);
    return m_content;
}

void DentalChart::refreshOrtho()
{
    const QStringList pills = orthoPills(m_data.items);
    if (pills == m_orthoShown)
        return;
    m_orthoShown = pills;
    for (QWidget *pill : std::as_const(m_orthoPills)) {
        m_wrap->removeWidget(pill);
        pill->deleteLater();
    }
    m_orthoPills.clear();
    // The pills come first on the line, before the legend.
    QList<QWidget *> legend;
    while (QLayoutItem *item = m_wrap->takeAt(0)) {
        if (item->widget())
            legend << item->widget();
        delete item;
    }
    for (const QString &words : pills) {
        auto *pill = new Pill(words, orthoPill, m_orthoBox);
        pill->setObjectName(QStringLiteral("orthoPill"));
        m_wrap->addWidget(pill);
        m_orthoPills << pill;
    }
    for (QWidget *entry : legend)
        m_wrap->addWidget(entry);
    m_orthoBox->updateGeometry();
}

void DentalChart::refresh()
{
    applyRole();
    const bool threeD = m_state.mode == QStringLiteral("3d") && MouthSlot::isSet();
    QHash<int, QString> faces;
    for (int tooth : std::as_const(m_state.selected)) {
        const QString letters = m_state.surfacesOf(tooth);
        if (!letters.isEmpty())
            faces.insert(tooth, letters);
    }
    FlatChart::TapAction onTap;
    FlatChart::FaceAction onFace;
    if (m_canEdit) {
        onTap = [this](int tooth) { m_state.toggle(tooth); };
        onFace = [this](int tooth, const QString &face) { m_state.pickSurface(tooth, face); };
    }
    m_flat->setSelection(rowsOf(m_state.view), m_state.selected, faces, onTap, onFace);
    m_flat->setVisible(!threeD);
    if (threeD) {
        const MouthModel model { m_state.view, m_state.selected, m_data.items };
        if (m_mouth) {
            m_mouth->setModel(model);
        } else {
            MouthSlot::Pick pick;
            if (m_canEdit)
                pick = [this](int tooth) { m_state.toggle(tooth); };
            m_mouth = MouthSlot::view(model, pick, m_area);
            if (m_mouth)
                m_area->layout()->addWidget(m_mouth);
        }
    } else if (m_mouth) {
        m_mouth->hide();
        m_mouth->deleteLater();
        m_mouth = nullptr;
    }
    m_hint->setVisible(m_canEdit && !threeD);
    m_viewSeg->setValue(m_state.view);
    if (m_modeSeg)
        m_modeSeg->setValue(threeD ? QStringLiteral("3d") : QStringLiteral("2d"));
    m_state.refreshTools();
}
