/*
 * Opens the service's data file, lays out its tables and gives times one shared text form. The
 * constructor opens the database first and then runs migrate(), so whoever holds a ServiceDb finds
 * the tables in place. Clinic rows share one generic table that keeps the row itself as JSON text
 * in data, with seq, number and patient_id beside it as columns so they can be indexed.
 */
#include "servicedb.h"

#include <QDateTime>

ServiceDb::ServiceDb(const QString &path)
    : m_sql(path)
{
    migrate();
}

// Whole seconds in fixed width, largest unit first, so comparing two such texts as strings
// compares the times: "2025-01-31 23:59:59" sorts before "2025-02-01 00:00:00".
QString ServiceDb::now()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Runs each time a ServiceDb is constructed. IF NOT EXISTS leaves a table that is already there
// untouched, columns included, so a column added to this text reaches new files only; existing
// files need their own ALTER TABLE step.
void ServiceDb::migrate()
{
    m_sql.exec(QStringLiteral(R"(
CREATE TABLE IF NOT EXISTS workspaces (
  id INTEGER PRIMARY KEY,
  slug TEXT NOT NULL UNIQUE,
  data TEXT NOT NULL,
  account TEXT NOT NULL DEFAULT '{}',
  rates TEXT NOT NULL DEFAULT '[]',
  seq INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS members (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  salt TEXT NOT NULL,
  hash TEXT NOT NULL,
  iterations INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS memberships (
  workspace_id INTEGER NOT NULL REFERENCES workspaces(id),
  member_id INTEGER NOT NULL REFERENCES members(id),
  role TEXT NOT NULL,
  permissions TEXT NOT NULL DEFAULT '[]',
  is_active INTEGER NOT NULL DEFAULT 1,
  PRIMARY KEY (workspace_id, member_id)
);
CREATE TABLE IF NOT EXISTS devices (
  id TEXT PRIMARY KEY,
  token_hash TEXT NOT NULL UNIQUE,
  workspace_id INTEGER NOT NULL REFERENCES workspaces(id),
  member_id INTEGER NOT NULL REFERENCES members(id),
  name TEXT,
  platform TEXT,
  app_version TEXT,
  created_at TEXT NOT NULL,
  revoked_at TEXT
);
CREATE TABLE IF NOT EXISTS rows (
  workspace_id INTEGER NOT NULL,
  tbl TEXT NOT NULL,
  id TEXT NOT NULL,
  seq INTEGER NOT NULL,
  number INTEGER,
  patient_id TEXT,
  data TEXT NOT NULL,
  PRIMARY KEY (workspace_id, tbl, id)
);
CREATE INDEX IF NOT EXISTS rows_seq ON rows (workspace_id, tbl, seq);
CREATE INDEX IF NOT EXISTS rows_number ON rows (workspace_id, tbl, number);
CREATE INDEX IF NOT EXISTS rows_patient ON rows (workspace_id, tbl, patient_id);
CREATE TABLE IF NOT EXISTS children (
  workspace_id INTEGER NOT NULL,
  tbl TEXT NOT NULL,
  id TEXT NOT NULL,
  parent_id TEXT NOT NULL,
  data TEXT NOT NULL,
  PRIMARY KEY (workspace_id, tbl, id)
);
CREATE INDEX IF NOT EXISTS children_parent ON children (workspace_id, tbl, parent_id);
CREATE TABLE IF NOT EXISTS deletions (
  workspace_id INTEGER NOT NULL,
  tbl TEXT NOT NULL,
  row_id TEXT NOT NULL,
  seq INTEGER NOT NULL,
  PRIMARY KEY (workspace_id, tbl, row_id)
);
CREATE TABLE IF NOT EXISTS files (
  workspace_id INTEGER NOT NULL,
  id TEXT NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY (workspace_id, id)
);
CREATE TABLE IF NOT EXISTS notices (
  id INTEGER PRIMARY KEY,
  workspace_id INTEGER NOT NULL,
  kind TEXT NOT NULL,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  at TEXT NOT NULL,
  read INTEGER NOT NULL DEFAULT 0
);
)"));
}
