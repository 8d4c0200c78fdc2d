/*
 * Builds a side-bar list in which patients, billing and services open screens of their own and the
 * other entries open the placeholder page made by notYetPage. entry and more prepare an item with
 * that placeholder, and clinicNav replaces the builder where a screen exists, then adds shortcuts
 * and access flags. Pages are made later, when a builder runs, so the builders carry what they
 * need with them.
 */
#include "nav.h"

#include "clinic/repo.h"
#include "clinic/screens/billing/billing_screen.h"
#include "clinic/screens/billing/services_screen.h"
#include "clinic/screens/patients/patients_screen.h"
#include "desk.h"
#include "widgets/deskpage.h"
#include "widgets/emptystate.h"

#include <memory>

namespace {

// Title and icon are copied into the builder, which runs after the arguments are gone. An item
// left as it is here opens the placeholder.
NavItem entry(const QString &label, const QString &icon)
{
    NavItem item;
    item.label = label;
    item.icon = icon;
    item.builder = [label, icon](QWidget *parent) { return notYetPage(label, icon, parent); };
    return item;
}

NavItem more(const QString &label, const QString &icon, bool online = true)
{
    NavItem item = entry(label, icon);
    item.section = QStringLiteral("المزيد");
    item.online = online;
    return item;
}

} // namespace

// The object name is the same for every placeholder, so it tells the kind of page and not which
// entry opened it.
QWidget *notYetPage(const QString &title, const QString &icon, QWidget *parent)
{
    auto *empty = new EmptyState(icon, QStringLiteral("هذه الصفحة لم تجهز بعد"),
                                 QStringLiteral("تصل في إصدار قادم من البرنامج."));
    auto *page = new DeskPage(title, empty, {}, parent);
    page->setObjectName(QStringLiteral("notYetPage"));
    return page;
}

// The dental module decides between 16 entries and 14, as both laboratory entries depend on it. It
// is read once per call for each of them, never when a page is opened.
QList<NavItem> clinicNav(Desk &desk)
{
    // One repository per call, shared by the clinic's own pages that this call's items build.
    const auto clinic = std::make_shared<Clinic>(desk);
    // Differs from entry in that the builder also holds a share in the repository.
    const auto native = [clinic](const QString &label, const QString &icon) {
        NavItem item = entry(label, icon);
        item.builder = [clinic, label, icon](QWidget *parent) { return notYetPage(label, icon, parent); };
        return item;
    };
    QList<NavItem> items;

    NavItem today = native(QStringLiteral("اليوم"), QStringLiteral("dashboard"));
    today.shortcut = Qt::Key_F1;
    items << today;
    NavItem appointments = native(QStringLiteral("المواعيد"), QStringLiteral("calendar-note"));
    appointments.shortcut = Qt::Key_F2;
    items << appointments;
    NavItem patients = native(QStringLiteral("المرضى"), QStringLiteral("folder-shared"));
    // The screen gets the repository itself and no share in the pointer; the share held by this
    // builder is what keeps it alive, so the item has to be kept while its page may still use it.
    patients.builder = [clinic](QWidget *parent) { return new PatientsScreen(*clinic, parent); };
    patients.shortcut = Qt::Key_F3;
    items << patients;
    NavItem billing = native(QStringLiteral("الصندوق والفواتير"), QStringLiteral("receipt"));
    billing.builder = [clinic](QWidget *parent) { return new BillingScreen(*clinic, parent); };
    billing.shortcut = Qt::Key_F4;
    items << billing;
    NavItem services = native(QStringLiteral("الخدمات والأسعار"), QStringLiteral("medical-services"));
    services.builder = [clinic](QWidget *parent) { return new ServicesScreen(*clinic, parent); };
    items << services;

    if (clinic->has(QStringLiteral("dental")))
        items << more(QStringLiteral("أعمال المختبر"), QStringLiteral("flask"));
    if (clinic->has(QStringLiteral("dental")))
        items << more(QStringLiteral("مختبراتي"), QStringLiteral("laboratory"));

    items << more(QStringLiteral("الموردون"), QStringLiteral("truck"));
    items << more(QStringLiteral("طلبيات المستلزمات"), QStringLiteral("inventory"));
    items << more(QStringLiteral("المصاريف"), QStringLiteral("payments"));
    NavItem reports = more(QStringLiteral("الدخل والتقارير"), QStringLiteral("insights"));
    // Has to come before the append, which copies the item as it stands.
    reports.managersOnly = true;
    items << reports;
    NavItem staff = more(QStringLiteral("فريق العيادة"), QStringLiteral("group"));
    staff.ownerOnly = true;
    items << staff;
    NavItem doctorPage = more(QStringLiteral("صفحة الطبيب والحجز"), QStringLiteral("badge"));
    doctorPage.ownerOnly = true;
    items << doctorPage;
    items << more(QStringLiteral("المساعد الذكي"), QStringLiteral("sparkles"));
    NavItem profile = more(QStringLiteral("إعدادات العيادة"), QStringLiteral("storefront"));
    profile.ownerOnly = true;
    items << profile;
    // Still opens the placeholder, but is the one entry in this section marked as not online.
    items << more(QStringLiteral("إعدادات البرنامج"), QStringLiteral("settings"), false);
    return items;
}
