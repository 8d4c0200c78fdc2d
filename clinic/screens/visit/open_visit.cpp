#include "open_visit.h"

#include "clinic/nav.h"
#include "widgets/deskpage.h"
#include "widgets/emptystate.h"
#include "widgets/pagestack.h"

namespace {

QWidget *placeholderVisitPage(Clinic &, const QString &, QWidget *parent)
{
    auto *empty = new EmptyState(QStringLiteral("medical-services"), QStringLiteral("هذه الصفحة لم تجهز بعد"),
                                 QStringLiteral("تصل في إصدار قادم من البرنامج."));
    DeskPageOptions options;
    options.back = true;
    auto *page = new DeskPage(QStringLiteral("المعاينة"), empty, options, parent);
    page->setObjectName(QStringLiteral("notYetPage"));
    return page;
}

VisitPageFactory &visitPageFactory()
{
    static VisitPageFactory factory = placeholderVisitPage;
    return factory;
}

} // namespace

void setVisitPageFactory(VisitPageFactory factory)
{
    visitPageFactory() = factory ? std::move(factory) : VisitPageFactory(placeholderVisitPage);
}

void openVisit(QWidget *from, Clinic &clinic, const QString &visitId)
{
    PageStack *stack = PageStack::of(from);
    if (!stack)
        return;
    stack->push(visitPageFactory()(clinic, visitId, stack));
}
