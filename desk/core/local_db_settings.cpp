// LocalDb: the key-value settings (the kv table). Writes to it never notify.
#include "local_db_detail.h"
#include "value.h"

#include <QJsonDocument>
#include <QJsonObject>

// Keeps one text per key. get() reads it through one(), put() writes or deletes it through exec(),
// and the JSON pair only converts on top of these two, so both kinds share the same keys.
std::optional<QString> LocalDb::get(const QString &key)
{
    const std::optional<Row> row = one(QStringLiteral("SELECT v FROM kv WHERE k = ?"), { key });
    if (!row)
        return std::nullopt;
    const QVariant value = row->value(QStringLiteral("v"));
    // A stored NULL reads like a missing key.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return s(value);
}

void LocalDb::put(const QString &key, const std::optional<QString> &value)
{
    // No value means that the key is removed, not that it is stored empty.
    if (value)
        exec(QStringLiteral("INSERT OR REPLACE INTO kv (k, v) VALUES (?, ?)"), { key, *value });
    else
        exec(QStringLiteral("DELETE FROM kv WHERE k = ?"), { key });
}

std::optional<QVariantMap> LocalDb::getJson(const QString &key)
{
    const std::optional<QString> text = get(key);
    if (!text)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    // Broken JSON and arrays throw as well; only a missing value gives nullopt.
    if (!document.isObject())
        throw DbError("the setting " + key.toStdString() + " is not a JSON object");
    return document.object().toVariantMap();
}

void LocalDb::putJson(const QString &key, const QVariantMap &value)
{
    put(key,
        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(value)).toJson(QJsonDocument::Compact)));
}
