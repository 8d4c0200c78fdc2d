#include "edition_tables.h"

namespace {
EditionTables &installedTables()
{
    static EditionTables tables;
    return tables;
}
} // namespace

void EditionTables::install(EditionTables tables)
{
    // The edition's start may run more than once in a process (tests start it again); what is
    // installed stays as it is then, so that nobody reading it sees it change under them.
    EditionTables &current = installedTables();
    if (!current.kind.isEmpty() && current.kind == tables.kind)
        return;
    current = std::move(tables);
}

const EditionTables &EditionTables::installed()
{
    return installedTables();
}
