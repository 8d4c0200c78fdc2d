// Notices of the clinic service and local alerts, both announced on the desktop.
#include "alerts.h"
#include "api.h"
#include "clock.h"
#include "desk.h"

#include <QPointer>
#include <QSet>

namespace {
constexpr qsizetype maxToasted = 400;
constexpr qsizetype maxAlerted = 500;

// The texts of a remembered list ("ids" of "toasted", "keys" of "alerted").
QStringList textsOf(const QVariant &list)
{
    QStringList texts;
    const QVariantList items = list.toList();
    texts.reserve(items.size());
    for (const QVariant &item : items)
        texts.append(s(item));
    return texts;
}

QStringList lastOf(QStringList list, qsizetype count)
{
    if (list.size() > count)
        list.remove(0, list.size() - count);
    return list;
}
} // namespace

QCoro::Task<void> Desk::loadNotices()
{
    const QPointer<Desk> self(this);
    try {
        if (!api)
            co_return;
        const QVariantMap answer = co_await api->get(QStringLiteral("notices"));
        if (!self)
            co_return;
        // An answer without a list of notices (a 200 that is no JSON object among them) is not
        // a successful fetch: the list and the count keep what they show.
        const QVariant listed = answer.value(QStringLiteral("notices"));
        if (listed.typeId() != QMetaType::QVariantList)
            co_return;
        QVariantList list;
        for (const QVariant &item : listed.toList()) {
            if (item.typeId() == QMetaType::QVariantMap)
                list.append(item);
        }
        noticesAt = Clock::now().toLocalTime();
        notices = list;
        unread = i(answer.value(QStringLiteral("unread")));
        notify();
        co_await _toastNew();
    } catch (const ApiError &error) {
        // Notices are a convenience: a failed fetch leaves the last list. Being offline is
        // ordinary and says nothing worth noting.
        if (!error.offline)
            qWarning("Notices could not be loaded: %s", error.what());
    } catch (const std::exception &error) {
        qWarning("Notices could not be loaded: %s", error.what());
    } catch (...) {
        qWarning("Notices could not be loaded: unknown failure");
    }
}

QCoro::Task<void> Desk::readNotices(std::optional<QString> id)
{
    const QPointer<Desk> self(this);
    try {
        if (api) {
            QVariantMap body;
            if (id)
                body.insert(QStringLiteral("id"), *id);
            co_await api->post(QStringLiteral("notices/read"), body);
        }
    } catch (const ApiError &error) {
        // The reload below still shows the notices as unread. Being offline says nothing more.
        if (!error.offline)
            qWarning("Notices could not be marked read: %s", error.what());
    }
    if (self)
        co_await loadNotices();
}

QCoro::Task<void> Desk::_toastNew()
{
    std::optional<QVariantMap> toasted;
    try {
        toasted = db().getJson(QStringLiteral("toasted"));
    } catch (const DbError &) {
        // An unreadable memory is rebuilt below, as on a first load (remember, announce nothing).
    }
    const QStringList known = toasted ? textsOf(toasted->value(QStringLiteral("ids"))) : QStringList {};
    const QSet<QString> knownSet(known.cbegin(), known.cend());

    QList<QVariantMap> fresh;
    for (const QVariant &item : std::as_const(notices)) {
        const QVariantMap notice = item.toMap();
        if (!b(notice.value(QStringLiteral("read")))
            && !knownSet.contains(s(notice.value(QStringLiteral("id")))))
            fresh.append(notice);
    }

    if (toasted) {
        if (fresh.size() > 3) {
            Alerts::show(QString::number(fresh.size()) + QStringLiteral(" تنبيهات جديدة"),
                         s(fresh.first().value(QStringLiteral("title"))));
        } else {
            for (const QVariantMap &notice : std::as_const(fresh))
                Alerts::show(s(notice.value(QStringLiteral("title"))),
                             s(notice.value(QStringLiteral("body"))));
        }
    }

    QStringList ids = known;
    QSet<QString> seen = knownSet;
    for (const QVariant &item : std::as_const(notices)) {
        const QString id = s(item.toMap().value(QStringLiteral("id")));
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    db().putJson(QStringLiteral("toasted"), { { QStringLiteral("ids"), lastOf(ids, maxToasted) } });
    co_return;
}

void Desk::alert(const QString &key, const QString &title, const QString &body)
{
    const std::optional<QVariantMap> alerted = db().getJson(QStringLiteral("alerted"));
    QStringList keys = alerted ? textsOf(alerted->value(QStringLiteral("keys"))) : QStringList {};
    if (keys.contains(key))
        return;
    keys.append(key);
    db().putJson(QStringLiteral("alerted"), { { QStringLiteral("keys"), lastOf(keys, maxAlerted) } });
    Alerts::show(title, body);
}
