// The shared fixture of the clinic's screen tests: a page opened in the window's stack can be
// driven by clicks on its buttons.
#include "clinic_screen_fixture.h"

#include <QPushButton>

class ClinicScreenFixture : public ClinicScreenTest
{
};

TEST_F(ClinicScreenFixture, OpensAPageAndClicksItsButton)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *press = new QPushButton(QStringLiteral("حفظ"), page);
    layout->addWidget(press);
    int pressed = 0;
    QObject::connect(press, &QPushButton::clicked, [&pressed] { ++pressed; });
    open(page);
    EXPECT_EQ(stack->top(), page);
    click(QStringLiteral("حفظ"));
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(button(QStringLiteral("غير موجود")), nullptr);
}
