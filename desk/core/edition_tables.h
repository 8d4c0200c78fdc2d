#pragma once

#include "schema.h"

#include <functional>

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class LocalDb;

// A number column whose value the service may replace after a push, because another computer
// used the same number first; the sync log names the row by label.
struct Renumbering
{
    QString table;
    QString column;
    QString label;
};

// What an edition tells the framework about its synced tables. The edition installs it once at
// start, before the store opens; the store, the sync engine and the sync log read it from then on.
struct EditionTables
{
    QString kind;
    QList<TableDef> tables; // the synced tables, in the order they are migrated, pushed and pulled
    QList<QPair<QString, QStringList>> childColumns; // child table -> its columns in order
    // Work the store does on every open after its tables are migrated, in order (each bounded).
    QList<std::function<void(LocalDb &)>> backfills;
    // Secondary indexes as "table (columns)", created after the backfills, in order; each is
    // named "ix_" + the text with every character other than a-z and "_" made "_".
    QStringList indexes;
    QHash<QString, QString> labels; // table -> its name in the sync log and the first sync's progress
    QList<Renumbering> renumberings;
    QString fileTable; // the table whose rows carry a file (its path in the setting "file:" + row id)

    static void install(EditionTables tables);
    static const EditionTables &installed();
};
