/*
 * Builds a placeholder page: an empty state with fixed texts and the caller's icon, set in a desk
 * page under the caller's title.
 */
#include "clinic/screens/not_yet_page.h"

#include "desk_page.h"
#include "empty_state.h"

QWidget *notYetPage(const QString &title, const QString &icon, QWidget *parent, bool back)
{
    auto *empty = new EmptyState(icon, QStringLiteral("هذه الصفحة لم تجهز بعد"),
                                 QStringLiteral("تصل في إصدار قادم من البرنامج."));
    DeskPageOptions options;
    options.back = back;
    auto *page = new DeskPage(title, empty, options, parent);
    page->setObjectName(QStringLiteral("notYetPage"));
    return page;
}
