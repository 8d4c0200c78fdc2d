/*
 * Edits this computer's print settings and runs a test print. Data goes in a circle: load reads
 * the stored map into m_settings, show copies it to the controls, and a changed control calls set,
 * which saves the whole map and calls show again. The footer input stands outside that circle: it
 * is filled once, in the constructor, and show leaves it alone. The coroutines pickPrinter and
 * testPrint leave the work to DeskPrint and check a QPointer before they use the panel after a
 * wait.
 */
#include "settings_print_panel.h"

#include "buttons.h"
#include "choice_chips.h"
#include "clock.h"
#include "desk.h"
#include "field.h"
#include "platform.h"
#include "print.h"
#include "text.h"
#include "theme.h"
#include "toast.h"
#include "toggle_switch.h"

#include <exception>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

SettingsPrintPanel::SettingsPrintPanel(Desk &desk, QWidget *parent)
    : SettingsPanel(desk, QStringLiteral("الطباعة"), new QWidget, nullptr, parent)
{
    setObjectName(QStringLiteral("settingsPrint"));
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new Text(QStringLiteral("حجم الورق"), ts(13, { .c = Theme::secondary, .w = 600 })));
    m_paper = new ChoiceChips({ { QStringLiteral("roll80"), QStringLiteral("إيصال حراري 80 ملم") },
                                { QStringLiteral("a5"), QStringLiteral("A5") },
                                { QStringLiteral("a4"), QStringLiteral("A4") } });
    connect(m_paper, &ChoiceChips::valueChanged, this,
            [this](const QString &key) { set(QStringLiteral("paper"), key); });
    column->addWidget(m_paper);

    auto *printerRow = new QHBoxLayout;
    printerRow->setSpacing(8);
    m_printer = new Text({}, ts(14));
    // The ignored width lets a long printer name give way instead of asking for more room than the
    // fixed-width panel has.
    m_printer->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    printerRow->addWidget(m_printer, 1);
    auto *choose = Buttons::outlined(QStringLiteral("اختيار الطابعة"));
    connect(choose, &QPushButton::clicked, this, [this] { pickPrinter(); });
    printerRow->addWidget(choose);
    column->addLayout(printerRow);

    m_auto = new ToggleSwitch(QStringLiteral("طباعة الفاتورة تلقائياً بعد حفظها"));
    connect(m_auto, &ToggleSwitch::clicked, this, [this](bool on) { set(QStringLiteral("auto"), on); });
    column->addWidget(m_auto);

    m_footer = new Field(QStringLiteral("سطر أسفل الإيصال"),
                         { .hint = QStringLiteral("شكراً لزيارتكم — نتمنى لكم الشفاء") });
    // The trimmed text is stored but not written back, so a space typed between two words is not
    // taken away while the user is still typing.
    connect(m_footer, &Field::changed, this,
            [this](const QString &text) { set(QStringLiteral("footer"), text.trimmed()); });
    column->addWidget(m_footer);

    auto *test = Buttons::text(QStringLiteral("طباعة تجربة"));
    Buttons::setIcon(test, QStringLiteral("print"), Theme::primary);
    connect(test, &QPushButton::clicked, this, [this] { testPrint(); });
    column->addWidget(test, 0, Qt::AlignLeading);

    // This comes after the widgets, because it ends in show, which writes to them, and before the
    // footer, which needs m_settings filled.
    load();
    m_footer->setText(m_settings.value(QStringLiteral("footer")).toString());
}

QString SettingsPrintPanel::printerLine() const
{
    // The printer is a nested map: one with the name "Office" gives the caption followed by
    // Office. A missing entry, a value of another type or an empty name reads as "chosen at each
    // print".
    const QVariant printer = m_settings.value(QStringLiteral("printer"));
    const QString name = printer.typeId() == QMetaType::QVariantMap
        ? printer.toMap().value(QStringLiteral("name")).toString()
        : QString();
    return name.isEmpty() ? QStringLiteral("الطابعة: تُختار عند كل طباعة")
                          : QStringLiteral("الطابعة: ") + name;
}

void SettingsPrintPanel::load()
{
    m_settings = DeskPrint(m_desk).settings();
    show();
}

// Within this class the name hides QWidget::show: this one fills the controls and does not make
// the panel visible.
void SettingsPrintPanel::show()
{
    const QString paper = m_settings.value(QStringLiteral("paper")).toString();
    // The chips' signal leads to set, and set ends here, so skipping an equal value keeps the two
    // from calling each other in a circle.
    if (m_paper->value() != paper)
        m_paper->setValue(paper);
    m_printer->setText(printerLine());
    const bool on = m_settings.value(QStringLiteral("auto")).toBool();
    if (m_auto->isChecked() != on)
        m_auto->setChecked(on);
}

void SettingsPrintPanel::set(const QString &key, const QVariant &value)
{
    // The new value enters m_settings before the save. If saving fails, the next call of set saves
    // it along with its own change, unless load has read the stored map again in between.
    QVariantMap copy = m_settings;
    copy.insert(key, value);
    m_settings = copy;
    try {
        DeskPrint(m_desk).save(copy);
    } catch (const std::exception &e) {
        toast(this, QStringLiteral("تعذّر حفظ إعدادات الطباعة: ") + QString::fromUtf8(e.what()), true);
        return;
    }
    show();
}

QCoro::Task<void> SettingsPrintPanel::pickPrinter()
{
    QPointer<SettingsPrintPanel> self(this);
    // A local of the coroutine, so it lives in the coroutine's frame until the waiting call on it
    // is done.
    const DeskPrint print(m_desk);
    try {
        QCoro::Task<std::optional<QString>> choosing = print.pickPrinter(QPointer<QWidget>(this));
        co_await std::move(choosing);
    } catch (const std::exception &e) {
        if (self)
            toast(self, QStringLiteral("تعذّر اختيار الطابعة: ") + QString::fromUtf8(e.what()), true);
    }
    // The result of the choice is not used. The settings are read again after success and failure
    // alike, so the printer line shows what is stored.
    if (self)
        self->load();
}

QCoro::Task<void> SettingsPrintPanel::testPrint()
{
    QPointer<SettingsPrintPanel> self(this);
    PrintDoc doc;
    doc.title = QStringLiteral("تجربة طباعة");
    doc.number = QStringLiteral("1");
    // One line of 1 × 1,000 and a total of 1,000, so the sample adds up.
    doc.lines << PrintLine { QStringLiteral("صنف للتجربة"), QStringLiteral("1 × 1,000"),
                             QStringLiteral("1,000") };
    doc.totals << PrintTotal { QStringLiteral("الإجمالي"), QStringLiteral("1,000") };
    // Set before the job name, which is built from it.
    doc.date = Clock::now().toLocalTime();
    doc.jobName = printJobName(doc.title, {}, doc.date);
    const DeskPrint print(m_desk);
    try {
        QCoro::Task<void> printing = print.print(doc, std::nullopt, QPointer<QWidget>(this));
        // A PrintError brings its own reason for the message; other exceptions show their what().
        co_await std::move(printing);
    } catch (const PrintError &e) {
        if (self)
            toast(self, QStringLiteral("تعذّرت طباعة التجربة: ") + e.reason(), true);
    } catch (const std::exception &e) {
        if (self)
            toast(self, QStringLiteral("تعذّرت طباعة التجربة: ") + QString::fromUtf8(e.what()), true);
    }
}
