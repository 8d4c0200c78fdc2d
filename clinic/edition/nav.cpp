/*
 * Builds the side-bar list as plain NavItem values; no page exists until an item's builder is run
 * with a parent widget. The helpers build on each other: entry fills in the identity and a
 * placeholder page, more adds the section and the online flag, and web swaps in a page of the web
 * site. clinicNav then gives the clinic's own entries their screens, sets shortcuts and access
 * flags, and appends the items in order. Builders of the clinic's own screens share one Clinic,
 * while the web and settings builders refer to the desk, which must outlive them.
 */
#include "nav.h"

#include "clinic/repo.h"
#include "clinic/screens/billing/billing_screen.h"
#include "clinic/screens/billing/services_screen.h"
#include "clinic/screens/not_yet_page.h"
#include "clinic/screens/patients/patients_screen.h"
#include "clinic/screens/today/today_screen.h"
#include "desk.h"
#include "settings_screen.h"
#include "web/web_page.h"

#include <memory>

namespace {

// The placeholder builder copies label and icon, since it runs after this call's references are
// gone. A caller with a real page assigns builder again, which drops the placeholder.
NavItem entry(const QString &id, const QString &label, const QString &icon)
{
    NavItem item;
    item.id = id;
    item.label = label;
    item.icon = icon;
    item.builder = [label, icon](QWidget *parent) { return notYetPage(label, icon, parent); };
    return item;
}

// The web entries rely on the default of online; only the program's settings pass false.
NavItem more(const QString &id, const QString &label, const QString &icon, bool online = true)
{
    NavItem item = entry(id, label, icon);
    item.section = QStringLiteral("المزيد");
    item.online = online;
    return item;
}

// An entry under "المزيد" that shows a page of the clinic's web site by its page key, which
// is also the entry's id.
NavItem web(Desk &desk, const QString &label, const QString &icon, const QString &key)
{
    NavItem item = more(key, label, icon);
    // Takes the place of the builder that entry set. The texts are copied but desk is held by
    // reference, so the item may be kept for as long as the desk lives.
    item.builder = [&desk, label, key](QWidget *parent) { return new WebPage(desk, key, label, parent); };
    return item;
}

} // namespace

// With the dental module the list has 16 entries: five front pages, two laboratory pages, eight
// other web pages and the settings; without it, 14. The module is checked here and not in the
// builders, so a change to it shows only in a list made by a later call.
QList<NavItem> clinicNav(Desk &desk)
{
    // One repository per call, shared by the clinic's own pages that this call's items build.
    const auto clinic = std::make_shared<Clinic>(desk);
    // Holding clinic by value gives each builder a share in the repository, which keeps it alive
    // after this function returns.
    const auto native = [clinic](const QString &id, const QString &label, const QString &icon) {
        NavItem item = entry(id, label, icon);
        item.builder = [clinic, label, icon](QWidget *parent) { return notYetPage(label, icon, parent); };
        return item;
    };
    QList<NavItem> items;

    NavItem today = entry(QStringLiteral("today"), QStringLiteral("اليوم"), QStringLiteral("dashboard"));
    // One screen class serves two entries: the flag is false here and true for the appointments.
    today.builder = [clinic](QWidget *parent) { return new TodayScreen(*clinic, false, parent); };
    today.shortcut = Qt::Key_F1;
    items << today;
    NavItem appointments
        = entry(QStringLiteral("appointments"), QStringLiteral("المواعيد"), QStringLiteral("calendar-note"));
    appointments.builder = [clinic](QWidget *parent) { return new TodayScreen(*clinic, true, parent); };
    appointments.shortcut = Qt::Key_F2;
    items << appointments;
    NavItem patients
        = native(QStringLiteral("patients"), QStringLiteral("المرضى"), QStringLiteral("folder-shared"));
    patients.builder = [clinic](QWidget *parent) { return new PatientsScreen(*clinic, parent); };
    patients.shortcut = Qt::Key_F3;
    items << patients;
    NavItem billing
        = native(QStringLiteral("billing"), QStringLiteral("الصندوق والفواتير"), QStringLiteral("receipt"));
    billing.builder = [clinic](QWidget *parent) { return new BillingScreen(*clinic, parent); };
    billing.shortcut = Qt::Key_F4;
    items << billing;
    NavItem services = native(QStringLiteral("services"), QStringLiteral("الخدمات والأسعار"),
                              QStringLiteral("medical-services"));
    services.builder = [clinic](QWidget *parent) { return new ServicesScreen(*clinic, parent); };
    items << services;

    if (clinic->has(QStringLiteral("dental")))
        items << web(desk, QStringLiteral("أعمال المختبر"), QStringLiteral("flask"),
                     QStringLiteral("lab-work"));
    if (clinic->has(QStringLiteral("dental")))
        items << web(desk, QStringLiteral("مختبراتي"), QStringLiteral("laboratory"), QStringLiteral("labs"));

    items << web(desk, QStringLiteral("الموردون"), QStringLiteral("truck"), QStringLiteral("suppliers"));
    items << web(desk, QStringLiteral("طلبيات المستلزمات"), QStringLiteral("inventory"),
                 QStringLiteral("supply-orders"));
    items << web(desk, QStringLiteral("المصاريف"), QStringLiteral("payments"), QStringLiteral("expenses"));
    NavItem reports
        = web(desk, QStringLiteral("الدخل والتقارير"), QStringLiteral("insights"), QStringLiteral("reports"));
    // Flags are set before the item is appended, because the list stores a copy that later changes
    // to the local would not reach.
    reports.managersOnly = true;
    items << reports;
    NavItem staff
        = web(desk, QStringLiteral("فريق العيادة"), QStringLiteral("group"), QStringLiteral("staff"));
    staff.ownerOnly = true;
    items << staff;
    NavItem doctorPage = web(desk, QStringLiteral("صفحة الطبيب والحجز"), QStringLiteral("badge"),
                             QStringLiteral("doctor-page"));
    doctorPage.ownerOnly = true;
    items << doctorPage;
    items << web(desk, QStringLiteral("المساعد الذكي"), QStringLiteral("sparkles"),
                 QStringLiteral("ai-connect"));
    NavItem profile = web(desk, QStringLiteral("إعدادات العيادة"), QStringLiteral("storefront"),
                          QStringLiteral("profile"));
    profile.ownerOnly = true;
    items << profile;
    NavItem settings = more(QStringLiteral("settings"), QStringLiteral("إعدادات البرنامج"),
                            QStringLiteral("settings"), false);
    settings.builder = [&desk](QWidget *parent) { return new SettingsScreen(desk, {}, parent); };
    items << settings;
    return items;
}
