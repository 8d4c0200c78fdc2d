// LocalDb: wiping the store (unlinking the computer), overwriting what it deletes.
#include "local_db_detail.h"
#include "schema.h"

namespace {

// Turns SQLite's secure delete on for the life of this object (deleted content is overwritten
// with zeros), then back to what it was.
class SecureDelete
{
public:
    explicit SecureDelete(LocalDb &db)
        : m_db(db)
        , m_was(db.scalar(QStringLiteral("PRAGMA secure_delete")))
    {
        m_db.scalar(QStringLiteral("PRAGMA secure_delete = 1"));
    }
    ~SecureDelete()
    {
        try {
            m_db.scalar(QStringLiteral("PRAGMA secure_delete = %1").arg(int(m_was)));
        } catch (const DbError &error) {
            // the wipe's own outcome is what the caller learns; this is only noted
            qWarning("Secure delete could not be set back: %s", error.what());
        } catch (...) {
            qWarning("Secure delete could not be set back: unknown failure");
        }
    }
    SecureDelete(const SecureDelete &) = delete;
    SecureDelete &operator=(const SecureDelete &) = delete;

private:
    LocalDb &m_db;
    double m_was;
};

} // namespace

void LocalDb::wipe()
{
    // What is deleted here (the device token, remembered-password digests, the clinic's rows)
    // is overwritten in the file too, not only unlinked from it.
    const SecureDelete secure(*this);
    begin();
    try {
        for (const TableDef &def : Schema::forKind(kind)) {
            exec(QStringLiteral("DELETE FROM ") + def.name);
            for (const auto &child : def.children)
                exec(QStringLiteral("DELETE FROM ") + child.first);
        }
        exec(QStringLiteral("DELETE FROM _deletions"));
        exec(QStringLiteral("DELETE FROM _bases"));
        exec(QStringLiteral("DELETE FROM drugs"));
        exec(QStringLiteral("DELETE FROM kv"));
        touch();
        commit();
    } catch (...) {
        rollback();
        throw;
    }
    // Older page images in the write-ahead log would still hold the deleted bytes.
    exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}
