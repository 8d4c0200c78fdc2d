/*
 * Holds one replaceable builder of visit pages for the whole program and pushes what it builds on
 * the page stack found from a widget.
 */
#include "open_visit.h"

#include "clinic/screens/not_yet_page.h"
#include "page_stack.h"

namespace {

QWidget *placeholderVisitPage(Clinic &, const QString &, QWidget *parent)
{
    return notYetPage(QStringLiteral("المعاينة"), QStringLiteral("medical-services"), parent, true);
}

VisitPageFactory &visitPageFactory()
{
    static VisitPageFactory factory = placeholderVisitPage;
    return factory;
}

} // namespace

void setVisitPageFactory(VisitPageFactory factory)
{
    // Calling an empty std::function would throw, so the default takes its place.
    visitPageFactory() = factory ? std::move(factory) : VisitPageFactory(placeholderVisitPage);
}

void openVisit(QWidget *from, Clinic &clinic, const QString &visitId)
{
    PageStack *stack = PageStack::of(from);
    if (!stack)
        return;
    stack->push(visitPageFactory()(clinic, visitId, stack));
}
