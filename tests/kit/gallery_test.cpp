// Renders the kit's components on sample pages and checks their basic look. With
// HALVORA_SCREENS set to a folder, the pictures are saved there (scripts/screens).
#include "kit_support.h"
#include "widgets/buttons.h"
#include "widgets/datalist.h"
#include "widgets/datefield.h"
#include "widgets/deskpage.h"
#include "widgets/dropdown.h"
#include "widgets/emptystate.h"
#include "widgets/errorbox.h"
#include "widgets/field.h"
#include "widgets/formdialog.h"
#include "widgets/panel.h"
#include "widgets/pill.h"
#include "widgets/searchbox.h"
#include "widgets/statcard.h"
#include "widgets/text.h"
#include "widgets/toast.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

void keep(QWidget &widget, const QString &name)
{
    QCoreApplication::processEvents();
    const QImage image = widget.grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString folder = qEnvironmentVariable("HALVORA_SCREENS");
    if (!folder.isEmpty())
        image.save(QDir(folder).filePath(QStringLiteral("kit-") + name + QStringLiteral(".png")));
}

QWidget *appointmentsBody(QWidget *parent)
{
    auto *body = new QWidget(parent);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *stats = new QHBoxLayout;
    stats->setSpacing(12);
    stats->addWidget(new StatCard(QStringLiteral("مواعيد اليوم"), QStringLiteral("18"),
                                  QStringLiteral("calendar-note"), Theme::accent,
                                  QStringLiteral("3 بانتظار الوصول")));
    stats->addWidget(new StatCard(QStringLiteral("في الانتظار"), QStringLiteral("4"),
                                  QStringLiteral("hourglass"), QColor(0xd9, 0xa4, 0x00)));
    stats->addWidget(new StatCard(QStringLiteral("تمت المعاينة"), QStringLiteral("11"),
                                  QStringLiteral("check-circle"), QColor(0x0f, 0x7b, 0x6c)));
    stats->addWidget(new StatCard(QStringLiteral("دخل اليوم"), QStringLiteral("1,250,000 ل.س"),
                                  QStringLiteral("payments"), QColor(0x0f, 0x7b, 0x6c)));
    column->addLayout(stats);
    column->addWidget(new SearchBox(QStringLiteral("اسم المريض، الهاتف، أو رقم الملف…"), 420));

    auto *list = new DataList({ { .label = QStringLiteral("الوقت"), .flex = 1 },
                                { .label = QStringLiteral("المريض"), .flex = 4 },
                                { .label = QStringLiteral("الخدمة"), .flex = 2 },
                                { .label = QStringLiteral("الحالة"), .flex = 2 },
                                { .label = QStringLiteral("ملاحظات"), .flex = 3 },
                                { .label = QStringLiteral("تذكير"), .end = true, .width = 90 } });
    const struct
    {
        const char *time, *name, *phone, *service, *status;
        QColor color;
        const char *notes;
    } rows[] = {
        { "09:00", "أحمد محمود الخطيب", "0944 123 456", "معاينة", "وصل", QColor(0x0f, 0x7b, 0x6c), "—" },
        { "09:30", "Sarah Haddad", "0933 555 010", "مراجعة", "محجوز", Theme::accent,
          "Follow-up after X-ray" },
        { "10:00", "ليلى عبد الرحمن", "", "تنظيف أسنان", "في العيادة", QColor(0xd9, 0x73, 0x06),
          "حساسية من البنسلين" },
        { "10:30", "محمد علي", "0955 777 888", "—", "ألغي", Theme::danger, "—" },
        { "11:00", "رنا يوسف", "0988 222 333", "حشوة تجميلية", "محجوز", Theme::accent, "—" },
    };
    QList<TableRow> data;
    for (const auto &r : rows) {
        const QString phone = QString::fromUtf8(r.phone);
        data.append({ cellText(QString::fromUtf8(r.time)),
                      cellText(QString::fromUtf8(r.name), { .bold = true, .sub = phone }),
                      cellText(QString::fromUtf8(r.service)),
                      Cell::pill(QString::fromUtf8(r.status), r.color), cellText(QString::fromUtf8(r.notes)),
                      phone.isEmpty() ? cellText(QString()) : Cell::custom([](QWidget *p) {
                          return Buttons::icon(QStringLiteral("message"), QStringLiteral("تذكير على واتساب"),
                                               p, 18);
                      }) });
    }
    list->setRows(data);
    column->addWidget(list, 1);
    return body;
}

} // namespace

using Gallery = KitTest;

TEST_F(Gallery, AppointmentsPage)
{
    auto *book = Buttons::filled(QStringLiteral("حجز موعد"));
    Buttons::setIcon(book, QStringLiteral("plus"), Theme::surface);
    DeskPage page(QStringLiteral("المواعيد"), appointmentsBody(nullptr),
                  { .subtitle = QStringLiteral("الخميس 17 كانون الأول 2026"),
                    .actions = { Buttons::outlined(QStringLiteral("اليوم")), book } });
    page.resize(1120, 860);
    page.show();
    EXPECT_EQ(page.layoutDirection(), Qt::RightToLeft);
    EXPECT_LT(page.titleText()->mapTo(&page, QPoint(0, 0)).x(), page.width() / 2 + 400);
    keep(page, QStringLiteral("appointments"));
    toast(&page, QStringLiteral("تم حفظ الموعد"));
    keep(page, QStringLiteral("toast"));
}

TEST_F(Gallery, FormsAndStates)
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    auto *grid = new QGridLayout(&sheet);
    grid->setContentsMargins(32, 32, 32, 32);
    grid->setSpacing(20);

    auto *form = new QWidget;
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(12);
    auto *name = new Field(QStringLiteral("الاسم الكامل"), { .hint = QStringLiteral("مثال: سارة أحمد") });
    name->setText(QStringLiteral("سارة أحمد"));
    formColumn->addWidget(name);
    auto *price = new Field(QStringLiteral("السعر"), { .number = true, .suffix = QStringLiteral("ل.س") });
    price->setText(QStringLiteral("25000"));
    formColumn->addWidget(price);
    auto *date = new DateField(QStringLiteral("تاريخ الميلاد"));
    date->setText(QStringLiteral("1990-04-12"));
    formColumn->addWidget(date);
    formColumn->addWidget(new Dropdown(QStringLiteral("النوع"), QStringLiteral("followup"),
                                       { { QStringLiteral("consultation"), QStringLiteral("معاينة") },
                                         { QStringLiteral("followup"), QStringLiteral("مراجعة") },
                                         { QStringLiteral("procedure"), QStringLiteral("إجراء") },
                                         { QStringLiteral("lab"), QStringLiteral("تحليل") },
                                         { QStringLiteral("other"), QStringLiteral("أخرى") } }));
    formColumn->addWidget(new Field(QStringLiteral("ملاحظات"), { .lines = 3 }));
    formColumn->addWidget(new ErrorBox(QStringLiteral("اختر المريض.")));
    grid->addWidget(
        new Panel(QStringLiteral("بيانات المريض"), form, new Pill(QStringLiteral("جديد"), Theme::accent)), 0,
        0, 2, 1);

    auto *addPatient = Buttons::filled(QStringLiteral("مريض جديد"));
    Buttons::setIcon(addPatient, QStringLiteral("person-add"), Theme::surface);
    grid->addWidget(
        new Panel(QStringLiteral("المرضى"),
                  new EmptyState(QStringLiteral("folder-shared"), QStringLiteral("لا يوجد مرضى بعد"),
                                 QStringLiteral("أضف أول مريض لتفتح له ملفاً."), addPatient)),
        0, 1);
    auto *pills = new QWidget;
    auto *pillRow = new QHBoxLayout(pills);
    pillRow->addWidget(new Pill(QStringLiteral("محجوز"), Theme::accent));
    pillRow->addWidget(new Pill(QStringLiteral("وصل"), QColor(0x0f, 0x7b, 0x6c)));
    pillRow->addWidget(new Pill(QStringLiteral("ألغي"), Theme::danger));
    pillRow->addWidget(new Pill(QStringLiteral("Paid"), QColor(0xd9, 0x73, 0x06)));
    pillRow->addStretch(1);
    grid->addWidget(new Panel(QStringLiteral("الحالات"), pills), 1, 1);
    sheet.resize(1120, 760);
    sheet.show();
    keep(sheet, QStringLiteral("forms"));
}

TEST_F(Gallery, FormDialog)
{
    FormDialog dialog(
        QStringLiteral("حجز موعد"),
        { new Field(QStringLiteral("المريض"), { .hint = QStringLiteral("اسم المريض") }),
          new DateField(QStringLiteral("اليوم")),
          new Field(QStringLiteral("ملاحظات"), { .multiline = true }) },
        []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("اختر المريض."); }, 440,
        QStringLiteral("حجز"));
    dialog.show();
    dialog.save();
    settle();
    EXPECT_EQ(dialog.error(), QStringLiteral("اختر المريض."));
    keep(dialog, QStringLiteral("form-dialog"));
}

TEST_F(Gallery, DatePicker)
{
    QWidget window;
    window.resize(900, 700);
    window.show();
    auto task = pickDate(&window, QStringLiteral("تاريخ الموعد"), QDate(2026, 12, 17), QDate(2026, 1, 1),
                         QDate(2031, 1, 1));
    auto *dialog = window.findChild<QDialog *>(QStringLiteral("datePicker"));
    ASSERT_NE(dialog, nullptr);
    settle();
    keep(*dialog, QStringLiteral("date-picker"));
    dialog->accept();
    EXPECT_EQ(QCoro::waitFor(task), QDate(2026, 12, 17));
    settle();
}
