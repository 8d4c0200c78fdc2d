/*
 * Opens the settings page on the demo clinic and takes a picture of it, once as the owner and once
 * as a manager.
 */
#include "demo_clinic_fixture.h"
#include "settings_screen.h"

// Pictures of the settings page on the demo clinic, for its owner and for a manager.
class SettingsGallery : public DemoClinicTest
{
};

TEST_F(SettingsGallery, Owner)
{
    openDemo();
    PageStack *stack = openEntry(QStringLiteral("إعدادات البرنامج"));
    ASSERT_TRUE(stack);
    ASSERT_TRUE(qobject_cast<SettingsScreen *>(stack->top()));
    picture(QStringLiteral("settings-owner"));
}

TEST_F(SettingsGallery, Manager)
{
    // The demo clinic has to be seeded before the manager can be linked to it, and the window is
    // built only after the download.
    ServiceSeed::demo(service().service());
    const ClinicSpec spec = ServiceSeed::demoSpec();
    SeededMember manager;
    manager.email = QStringLiteral("karim@demo.clinic");
    manager.password = QStringLiteral("karim-2025");
    linkAndDownload(manager, spec.slug);
    root = new DeskApp(*desk, [](Desk &d) { return clinicNav(d); });
    root->resize(1360, 860);
    root->show();
    // Lets the window handle its showing and resizing before an entry is opened.
    QCoreApplication::processEvents();
    PageStack *stack = openEntry(QStringLiteral("إعدادات البرنامج"));
    ASSERT_TRUE(stack);
    picture(QStringLiteral("settings-manager"));
}
