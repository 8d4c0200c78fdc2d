// Sync engine: push, pull and apply. (Placeholder bodies until the sync engine lands.)
#include "desk.h"
#include "schema.h"

QCoro::Task<void> Desk::_push()
{
    co_return;
}

QCoro::Task<void> Desk::_pull(bool)
{
    co_return;
}

void Desk::_context(const QVariantMap &) { }

void Desk::_apply(const TableDef &, const QVariantList &, const QVariantMap &) { }

QVariantMap Desk::_files(const QVariantMap &)
{
    return {};
}

QVariantMap Desk::_noNulls(const QVariantMap &row)
{
    return row;
}
