// Renders the kit's components on sample pages and checks their basic look. With
// HALVORA_SCREENS set to a folder, the pictures are saved there (scripts/screens).
#include "buttons.h"
#include "choice_chips.h"
#include "collapsible.h"
#include "data_list.h"
#include "date_field.h"
#include "desk_page.h"
#include "dropdown.h"
#include "empty_state.h"
#include "error_box.h"
#include "field.h"
#include "form_dialog.h"
#include "kit_support.h"
#include "list_row.h"
#include "panel.h"
#include "picture_settle.h"
#include "pill.h"
#include "search_box.h"
#include "segmented.h"
#include "stat_card.h"
#include "text.h"
#include "toast.h"
#include "toggle_switch.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Pending events are run first so that layouts and repaints are done before the picture is taken.
// The name gets a prefix and an ending: "toast" becomes "kit-toast.png".
void keep(QWidget &widget, const QString &name)
{
    QCoreApplication::processEvents();
    keepPicture(widget.grab().toImage(), QStringLiteral("kit-") + name + QStringLiteral(".png"));
}

// Builds the content of a sample appointments page: a row of cards, a search box and a table. The
// cards and the table are added to layouts, which give them to the body, so whoever takes the body
// takes them all.
QWidget *appointmentsBody(QWidget *parent)
{
    auto *body = new QWidget(parent);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *stats = new QHBoxLayout;
    stats->setSpacing(12);
    // The one card of the row in the accent colour, so its value stays in the text colour while
    // the other three are tinted. It is also the only one with a fifth argument, so the picture
    // shows cards with and without that line.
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
    // No callback is given: the box is here to be seen, not to filter the table.
    column->addWidget(new SearchBox(QStringLiteral("اسم المريض، الهاتف، أو رقم الملف…"), 420));

    // The flexible columns add up to 12 shares. With 1002 to divide, the fixed column takes 90 and
    // leaves 912, so a share is 76 and the second column gets 304.
    auto *list = new DataList({ { .label = QStringLiteral("الوقت"), .flex = 1 },
                                { .label = QStringLiteral("المريض"), .flex = 4 },
                                { .label = QStringLiteral("الخدمة"), .flex = 2 },
                                { .label = QStringLiteral("الحالة"), .flex = 2 },
                                { .label = QStringLiteral("ملاحظات"), .flex = 3 },
                                { .label = QStringLiteral("تذكير"), .end = true, .width = 90 } });
    // The rows are chosen to differ: a Latin name among Arabic ones, a missing phone, a dash for
    // an empty service and statuses in several colours.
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
        // Decoded once and used twice: as the small line under the name and to decide whether the
        // row gets a reminder button.
        const QString phone = QString::fromUtf8(r.phone);
        // Six cells in the order of the six columns. A row without a phone gets an empty text cell
        // at the end instead of a button, so its cells still line up with the columns.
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
    // The stretch gives the table all the height left over, while the cards and the search box
    // keep their own.
    column->addWidget(list, 1);
    return body;
}

} // namespace

using Gallery = KitTest;

TEST_F(Gallery, AppointmentsPage)
{
    // Made without a parent and handed to the page with its actions below, as the other button and
    // the body are.
    auto *book = Buttons::filled(QStringLiteral("حجز موعد"));
    Buttons::setIcon(book, QStringLiteral("plus"), Theme::surface);
    DeskPage page(QStringLiteral("المواعيد"), appointmentsBody(nullptr),
                  { .subtitle = QStringLiteral("الخميس 17 كانون الأول 2026"),
                    .actions = { Buttons::outlined(QStringLiteral("اليوم")), book } });
    // A fixed size keeps the pictures comparable from one run to the next.
    page.resize(1120, 860);
    page.show();
    // The test sets no direction itself, so the page must come out right to left through the kit
    // or the application.
    EXPECT_EQ(page.layoutDirection(), Qt::RightToLeft);
    // The left edge of the title, in the page's coordinates, must lie before 1120 / 2 + 400 = 960.
    EXPECT_LT(page.titleText()->mapTo(&page, QPoint(0, 0)).x(), page.width() / 2 + 400);
    keep(page, QStringLiteral("appointments"));
    // The toast goes onto the page after the first picture, so that one shows the page without it
    // and the second shows it on top.
    toast(&page, QStringLiteral("تم حفظ الموعد"));
    keep(page, QStringLiteral("toast"));
}

TEST_F(Gallery, FormsAndStates)
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    // Two columns: the form fills the left one in the grid's order over both rows, and the
    // patients and the pills share the other. Right to left, the first column is drawn on the
    // right.
    auto *grid = new QGridLayout(&sheet);
    grid->setContentsMargins(32, 32, 32, 32);
    grid->setSpacing(20);

    // Kept by name because the checks at the end measure the inputs against this container, not
    // against the panel round it.
    auto *form = new QWidget;
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(12);
    auto *name = new Field(QStringLiteral("الاسم الكامل"), { .hint = QStringLiteral("مثال: سارة أحمد") });
    name->setText(QStringLiteral("سارة أحمد"));
    formColumn->addWidget(name);
    // The suffix is only shown beside the number: the check below gets back "25000" without the
    // currency and without any grouping.
    auto *price = new Field(QStringLiteral("السعر"), { .number = true, .suffix = QStringLiteral("ل.س") });
    price->setText(QStringLiteral("25000"));
    formColumn->addWidget(price);
    auto *date = new DateField(QStringLiteral("تاريخ الميلاد"));
    // Set as year, month, day, and read back below in the same form.
    date->setText(QStringLiteral("1990-04-12"));
    formColumn->addWidget(date);
    // The second argument is the stored key, not the label. It matches the second option, so the
    // box shows that option's label.
    auto *kind = new Dropdown(QStringLiteral("النوع"), QStringLiteral("followup"),
                              { { QStringLiteral("consultation"), QStringLiteral("معاينة") },
                                { QStringLiteral("followup"), QStringLiteral("مراجعة") },
                                { QStringLiteral("procedure"), QStringLiteral("إجراء") },
                                { QStringLiteral("lab"), QStringLiteral("تحليل") },
                                { QStringLiteral("other"), QStringLiteral("أخرى") } });
    formColumn->addWidget(kind);
    // Nothing is typed here, so the check for three lines below shows that the height comes from
    // the setting and not from the text.
    auto *notes = new Field(QStringLiteral("ملاحظات"), { .lines = 3 });
    formColumn->addWidget(notes);
    auto *error = new ErrorBox(QStringLiteral("اختر المريض."));
    formColumn->addWidget(error);
    // Row 0, column 0, two rows high and one column wide, so the long form stands beside both
    // panels of the other column.
    grid->addWidget(
        new Panel(QStringLiteral("بيانات المريض"), form, new Pill(QStringLiteral("جديد"), Theme::accent)), 0,
        0, 2, 1);

    // Passed into the empty state as its button and kept by name, so that the test can check later
    // that it fits in the panel.
    auto *addPatient = Buttons::filled(QStringLiteral("مريض جديد"));
    Buttons::setIcon(addPatient, QStringLiteral("person-add"), Theme::surface);
    auto *patients
        = new Panel(QStringLiteral("المرضى"),
                    new EmptyState(QStringLiteral("folder-shared"), QStringLiteral("لا يوجد مرضى بعد"),
                                   QStringLiteral("أضف أول مريض لتفتح له ملفاً."), addPatient));
    grid->addWidget(patients, 0, 1);
    auto *pills = new QWidget;
    auto *pillRow = new QHBoxLayout(pills);
    pillRow->addWidget(new Pill(QStringLiteral("محجوز"), Theme::accent));
    pillRow->addWidget(new Pill(QStringLiteral("وصل"), QColor(0x0f, 0x7b, 0x6c)));
    pillRow->addWidget(new Pill(QStringLiteral("ألغي"), Theme::danger));
    pillRow->addWidget(new Pill(QStringLiteral("Paid"), QColor(0xd9, 0x73, 0x06)));
    // The stretch takes the spare width, so the pills keep their natural size instead of being
    // pulled apart.
    pillRow->addStretch(1);
    grid->addWidget(new Panel(QStringLiteral("الحالات"), pills), 1, 1);
    sheet.resize(1120, 760);
    sheet.show();
    // This also runs the pending events, so the sizes and positions checked below are those of the
    // finished layout. Moving the checks above it could read unfinished geometry.
    keep(sheet, QStringLiteral("forms"));

    // What the page shows: the values as typed and chosen, each input whole, the texts right
    // to left where they are Arabic and the date left to right.
    EXPECT_EQ(price->text(), QStringLiteral("25000"));
    EXPECT_EQ(date->text(), QStringLiteral("1990-04-12"));
    EXPECT_EQ(kind->comboBox()->currentText(), QStringLiteral("مراجعة"));
    EXPECT_EQ(notes->shownLines(), 3);
    EXPECT_EQ(error->message(), QStringLiteral("اختر المريض."));
    // The message wraps, so the height it needs depends on the width it got; a lower box would cut
    // off its last line.
    EXPECT_GE(error->height(), error->heightForWidth(error->width()));
    // Two separate faults are looked for: an input that sticks out of the form, and one that is
    // inside but squeezed below its least height. The class name is printed to tell which input
    // failed.
    for (QWidget *input : std::initializer_list<QWidget *> { name, price, date, kind, notes, error }) {
        const QRect rect(input->mapTo(form, QPoint(0, 0)), input->size());
        EXPECT_TRUE(form->rect().contains(rect)) << input->metaObject()->className();
        EXPECT_GE(input->height(), input->minimumSizeHint().height()) << input->metaObject()->className();
    }
    EXPECT_TRUE(addPatient->isVisible());
    // mapTo needs the panel to be an ancestor of the button, which it is once the empty state has
    // taken the button in.
    EXPECT_TRUE(
        patients->rect().contains(QRect(addPatient->mapTo(patients, QPoint(0, 0)), addPatient->size())));
    // A pill narrower than its hint would have its text cut, so the text is printed with the
    // failure.
    for (const Pill *pill : pills->findChildren<Pill *>())
        EXPECT_GE(pill->width(), pill->sizeHint().width()) << pill->text().toStdString();
    // Right to left: the first column's panel is on the right.
    EXPECT_GT(form->mapTo(&sheet, QPoint(0, 0)).x(), patients->mapTo(&sheet, QPoint(0, 0)).x());
}

// Takes a picture of the dialog with an error showing. Its save answers at once with a text and
// never waits, so no gate is needed here.
TEST_F(Gallery, FormDialog)
{
    QWidget window;
    window.setAutoFillBackground(true);
    window.resize(1100, 680);
    window.show();
    auto *dialog = new FormDialog(
        QStringLiteral("حجز موعد"),
        { new Field(QStringLiteral("المريض"), { .hint = QStringLiteral("اسم المريض") }),
          new DateField(QStringLiteral("اليوم")),
          new Field(QStringLiteral("ملاحظات"), { .multiline = true }) },
        []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("اختر المريض."); }, 440,
        QStringLiteral("حجز"), &window);
    // The dialog is opened and the task runs on until it has to wait for the user; the result is
    // collected at the end.
    auto task = FormDialog::ask(dialog);
    // The save fails, so the dialog stays open with its message, which is the state the picture
    // should show.
    dialog->save();
    settle();
    EXPECT_EQ(dialog->error(), QStringLiteral("اختر المريض."));
    // The picture is taken of the window, so the dialog must lie whole within its 1100 by 680 to
    // be seen in full.
    EXPECT_TRUE(window.rect().contains(QRect(dialog->mapTo(&window, QPoint(0, 0)), dialog->size())));
    keep(window, QStringLiteral("form-dialog"));
    // The failed save left the dialog open, so it has to be cancelled before the wait or the task
    // would not end. Nothing was saved, hence false.
    dialog->cancelButton()->click();
    EXPECT_FALSE(QCoro::waitFor(task));
    settle();
}

TEST_F(Gallery, DatePicker)
{
    QWidget window;
    window.resize(900, 700);
    window.show();
    // The date to start from is 17 December 2026, and it lies between the two dates that follow
    // it.
    auto task = pickDate(&window, QStringLiteral("تاريخ الموعد"), QDate(2026, 12, 17), QDate(2026, 1, 1),
                         QDate(2031, 1, 1));
    // The dialog is looked up by its object name because pickDate returns a task, not the dialog.
    // It must exist as soon as the call returns, since no events are run in between.
    auto *dialog = window.findChild<QDialog *>(QStringLiteral("datePicker"));
    // An assert and not an expect: the steps below use the pointer.
    ASSERT_NE(dialog, nullptr);
    settle();
    keep(window, QStringLiteral("date-picker"));
    // Accepted without touching the calendar, so the answer must be the very date the picker was
    // opened with.
    dialog->accept();
    EXPECT_EQ(QCoro::waitFor(task), QDate(2026, 12, 17));
    settle();
}

TEST_F(Gallery, Controls)
{
    QWidget page;
    page.setAutoFillBackground(true);
    auto *grid = new QGridLayout(&page);
    grid->setContentsMargins(32, 32, 32, 32);
    grid->setSpacing(20);

    // Chips: payment methods (single), tooth faces (multiple), services (actions) and time
    // slotChips with busy ones greyed.
    auto *chipsBody = new QWidget;
    auto *chipsColumn = new QVBoxLayout(chipsBody);
    chipsColumn->setSpacing(12);
    // One value out of three; the mode is left at its default, unlike the two groups below, which
    // name theirs.
    auto *methods = new ChoiceChips({ { QStringLiteral("cash"), QStringLiteral("نقداً") },
                                      { QStringLiteral("card"), QStringLiteral("بطاقة") },
                                      { QStringLiteral("transfer"), QStringLiteral("حوالة بنكية") } });
    methods->setValue(QStringLiteral("cash"));
    chipsColumn->addWidget(methods);
    // Key and label are the same letter, and the fourth member holds the full name. The empty
    // third member is where the services further down name their icon.
    auto *faces
        = new ChoiceChips({ { QStringLiteral("M"), QStringLiteral("M"), {}, QStringLiteral("أنسي") },
                            { QStringLiteral("O"), QStringLiteral("O"), {}, QStringLiteral("إطباقي") },
                            { QStringLiteral("D"), QStringLiteral("D"), {}, QStringLiteral("وحشي") },
                            { QStringLiteral("B"), QStringLiteral("B"), {}, QStringLiteral("دهليزي") },
                            { QStringLiteral("L"), QStringLiteral("L"), {}, QStringLiteral("لساني") } },
                          ChoiceChips::Mode::Multiple);
    // Two chips chosen at once, which the multiple mode allows; the check below expects both back
    // in this order.
    faces->setValues({ QStringLiteral("M"), QStringLiteral("O") });
    chipsColumn->addWidget(faces);
    // Action chips hold no choice, so no value is set on them or read back; only their size and
    // place are checked.
    auto *services = new ChoiceChips(
        { { QStringLiteral("s1"), QStringLiteral("معاينة · 25,000 ل.س"), QStringLiteral("plus") },
          { QStringLiteral("s2"), QStringLiteral("تنظيف أسنان · 60,000 ل.س"), QStringLiteral("plus") },
          { QStringLiteral("s3"), QStringLiteral("حشوة تجميلية · 120,000 ل.س"), QStringLiteral("plus") } },
        ChoiceChips::Mode::Action);
    chipsColumn->addWidget(services);
    QList<ChipOption> slotOptions;
    // Counts in minutes from 600 up to but not including 780, in steps of 20, which gives nine
    // times from 10:00 to 12:40.
    for (int minute = 10 * 60; minute < 13 * 60; minute += 20) {
        // Both parts are padded to two digits: 640 gives 10 and 40, so "10:40", and 600 gives
        // "10:00" rather than "10:0".
        const QString time = QStringLiteral("%1:%2")
                                 .arg(minute / 60, 2, 10, QLatin1Char('0'))
                                 .arg(minute % 60, 2, 10, QLatin1Char('0'));
        // The time serves as both key and label, so the calls below can name a chip by its time.
        slotOptions.append({ time, time });
    }
    auto *slotChips = new ChoiceChips(slotOptions);
    // This key and the two below must be among the times made by the loop; another step or start
    // could leave them without a chip.
    slotChips->setOptionEnabled(QStringLiteral("10:20"), false);
    slotChips->setOptionEnabled(QStringLiteral("11:40"), false);
    // A time that is still free, so the picture shows a chosen chip beside the greyed ones.
    slotChips->setValue(QStringLiteral("11:00"));
    chipsColumn->addWidget(slotChips);
    grid->addWidget(new Panel(QStringLiteral("الشرائح"), chipsBody), 0, 0);

    // Segmented buttons, switches.
    auto *choiceBody = new QWidget;
    auto *choiceColumn = new QVBoxLayout(choiceBody);
    choiceColumn->setSpacing(12);
    auto *gender = new Segmented(
        { { QStringLiteral("m"), QStringLiteral("ذكر") }, { QStringLiteral("f"), QStringLiteral("أنثى") } },
        true);
    gender->setValue(QStringLiteral("f"));
    auto *mode = new Segmented({ { QStringLiteral("grid"), QStringLiteral("جدول") },
                                 { QStringLiteral("list"), QStringLiteral("قائمة") } });
    mode->setValue(QStringLiteral("grid"));
    // Two short controls side by side; the stretch after them keeps both at their own width.
    auto *segRow = new QHBoxLayout;
    segRow->addWidget(gender);
    segRow->addWidget(mode);
    segRow->addStretch(1);
    choiceColumn->addLayout(segRow);
    auto *kinds = new Segmented({ { QStringLiteral("sick"), QStringLiteral("إجازة مرضية") },
                                  { QStringLiteral("fitness"), QStringLiteral("لياقة صحية") },
                                  { QStringLiteral("general"), QStringLiteral("تقرير عام") } });
    kinds->setValue(QStringLiteral("fitness"));
    // Aligned to the leading side so that the control keeps its own width instead of filling the
    // column; right to left, that is the right-hand side.
    choiceColumn->addWidget(kinds, 0, Qt::AlignLeading);
    // One switch on and the next left off, so that the picture shows both states.
    auto *active = new ToggleSwitch(QStringLiteral("فعّالة"));
    active->setChecked(true);
    choiceColumn->addWidget(active);
    choiceColumn->addWidget(new ToggleSwitch(QStringLiteral("طباعة الفاتورة تلقائياً")));
    grid->addWidget(new Panel(QStringLiteral("الأزرار المقسّمة والمفاتيح"), choiceBody), 1, 0);

    // List rows and collapsible sections.
    auto *listBody = new QWidget;
    auto *listColumn = new QVBoxLayout(listBody);
    listColumn->setSpacing(4);
    auto *print = Buttons::icon(QStringLiteral("receipt"), QStringLiteral("طباعة"));
    // The first of three kinds of row: this one ends in a button, the next in a pill, and the last
    // has neither a second line nor anything at its end.
    auto *report = new ListRow(QStringLiteral("receipt"), QStringLiteral("إجازة مرضية #12"),
                               QStringLiteral("2026/12/17 · 3 أيام راحة"), print);
    // Set on this row alone, so the picture has one row that can be clicked next to rows that
    // cannot.
    report->setClickable(true);
    listColumn->addWidget(report);
    listColumn->addWidget(new ListRow(QStringLiteral("person"), QStringLiteral("Sarah Haddad"),
                                      QStringLiteral("0933 555 010"),
                                      new Pill(QStringLiteral("محجوز"), Theme::accent)));
    listColumn->addWidget(
        new ListRow(QStringLiteral("check-circle"), QStringLiteral("لقاح التهاب الكبد ب — الجرعة الثانية")));
    // The body of the open section is kept by name so that the test can ask whether it is really
    // visible.
    auto *history = new QWidget;
    auto *historyLines = new QVBoxLayout(history);
    historyLines->setContentsMargins(30, 0, 30, 8);
    historyLines->addWidget(
        new Text(QStringLiteral("16 · حشوة (MO) — منجز"), ts(13.5, { .c = Theme::secondary })));
    historyLines->addWidget(
        new Text(QStringLiteral("26 · حشوة (M) — مخطط"), ts(13.5, { .c = Theme::secondary })));
    auto *open = new Collapsible(QStringLiteral("سجل الأسنان (2)"), history);
    open->setExpanded(true);
    listColumn->addWidget(open);
    // Never told to expand or collapse, so the check below also shows that a section starts
    // closed.
    auto *closed
        = new Collapsible(QStringLiteral("زيارة 2026/11/02"), new Text(QStringLiteral("الشكوى: ألم")));
    listColumn->addWidget(closed);
    listColumn->addStretch(1);
    // One column for the lists, two rows high, beside the panels of chips and of segmented
    // buttons.
    grid->addWidget(new Panel(QStringLiteral("صفوف القوائم والأقسام القابلة للطي"), listBody), 0, 1, 2, 1);

    page.resize(1120, 760);
    page.show();
    QCoreApplication::processEvents();
    keep(page, QStringLiteral("controls"));

    // What shows: the chosen chips and segments, the switch, one section open and one closed,
    // and every control at least as large as it asks to be.
    EXPECT_EQ(methods->value(), QStringLiteral("cash"));
    EXPECT_TRUE(methods->chip(QStringLiteral("cash"))->isChecked());
    // Greyed must also mean disabled: a busy time that only looked grey could still be chosen.
    EXPECT_FALSE(slotChips->chip(QStringLiteral("10:20"))->isEnabled());
    EXPECT_EQ(faces->values(), QStringList({ QStringLiteral("M"), QStringLiteral("O") }));
    EXPECT_TRUE(history->isVisible());
    EXPECT_FALSE(closed->body()->isVisible());
    // Covers the chips, segments, one switch and one row: none may be squeezed below its least
    // height or reach outside the page.
    for (QWidget *control : std::initializer_list<QWidget *> { methods, faces, services, slotChips, gender,
                                                               mode, kinds, active, report }) {
        EXPECT_GE(control->height(), control->minimumSizeHint().height())
            << control->metaObject()->className();
        EXPECT_TRUE(page.rect().contains(QRect(control->mapTo(&page, QPoint(0, 0)), control->size())))
            << control->metaObject()->className();
    }
    // The chips wrapped onto rows inside their panel, from the right.
    const QRect first = slotChips->chip(slotOptions.first().key)->geometry();
    EXPECT_GT(first.right(), slotChips->width() - 4);
}

// The tooltip and the menu are windows of their own and would be missing from a picture of the
// window below them, so each is grabbed by itself.
TEST_F(Gallery, TooltipAndMenu)
{
    QWidget window;
    window.resize(600, 400);
    auto *button = Buttons::icon(QStringLiteral("message"), QStringLiteral("تذكير على واتساب"), &window);
    button->move(300, 100);
    window.show();
    // Shown by a direct call at the lower edge of the button, so the test need not hover and wait
    // for the usual delay.
    QToolTip::showText(button->mapToGlobal(QPoint(0, button->height())), button->toolTip(), button);
    QWidget *tip = nullptr;
    // Qt's tooltip is a private class with no public pointer to it, so it is found by class name
    // among the top-level widgets. The wait ends the test if none appears, because the pointer is
    // used right below.
    ASSERT_TRUE(QTest::qWaitFor([&tip] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible())
                tip = w;
        return tip != nullptr;
    }));
    const QImage tipImage = tip->grab().toImage();
    // Three pixels in from the left at half height, close to the edge and away from the middle of
    // the text, so the colour read there is the background. Comparing names leaves transparency
    // out.
    EXPECT_EQ(QColor(tipImage.pixel(3, tipImage.height() / 2)).name(), Theme::ink.name());
    // The size the font really resolved to, allowed to be one pixel off because of rounding.
    EXPECT_NEAR(QFontInfo(tip->font()).pixelSize(), 12, 1);
    keep(*tip, QStringLiteral("tooltip"));
    // Put away before the menu opens, so that the two do not overlap on the screen.
    QToolTip::hideText();

    QMenu menu;
    menu.addAction(QStringLiteral("فاتورة"));
    menu.addAction(QStringLiteral("لم يحضر"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("إلغاء الموعد"));
    // popup() returns at once, where exec() would hold the test until someone closed the menu.
    menu.popup(window.mapToGlobal(QPoint(200, 120)));
    ASSERT_TRUE(QTest::qWaitFor([&menu] { return menu.isVisible(); }));
    EXPECT_TRUE(menu.testAttribute(Qt::WA_TranslucentBackground)); // the rounded corners show
    keep(menu, QStringLiteral("menu"));
    // An open menu takes the mouse and the keyboard, so it is closed before the test ends.
    menu.close();
}
