/*
 * Describes one current release and serves its file, starting with a demo release so that there is
 * something to announce at once. The announced address, digest and size come from the fields
 * publish() sets, unless setAnswer() has put a fixed object in their place.
 */
#include "updatechannel.h"

#include <QCryptographicHash>

UpdateChannel::UpdateChannel()
{
    publish(QStringLiteral("3.6.0"), QString(),
            QByteArrayLiteral("Halvora Clinic 3.6.0 disk image (demo)\n"));
}

void UpdateChannel::publish(const QString &version, const QString &notes, const QByteArray &file,
                            std::optional<QString> sha256)
{
    std::lock_guard guard(m_mutex);
    m_version = version;
    m_notes = notes;
    m_file = file;
    // Only a missing digest is replaced by the computed one; an empty string counts as given and
    // is announced as it is.
    m_sha256 = sha256.value_or(
        QString::fromLatin1(QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex()));
    // A new release ends an earlier setAnswer().
    m_answer.reset();
}

void UpdateChannel::setAnswer(const QJsonObject &answer)
{
    std::lock_guard guard(m_mutex);
    m_answer = answer;
}

QString UpdateChannel::fileName() const
{
    std::lock_guard guard(m_mutex);
    return QStringLiteral("Halvora-Clinic-%1.dmg").arg(m_version);
}

QJsonObject UpdateChannel::answer(const QString &baseUrl) const
{
    // fileName() locks the same non-recursive mutex, so it must be called before the guard below.
    const QString name = fileName();
    std::lock_guard guard(m_mutex);
    if (m_answer)
        return *m_answer;
    const QJsonObject entry { { QStringLiteral("url"), baseUrl + QStringLiteral("/downloads/") + name },
                              { QStringLiteral("sha256"), m_sha256 },
                              { QStringLiteral("size"), qint64(m_file.size()) } };
    return { { QStringLiteral("version"), m_version },
             { QStringLiteral("notes"), m_notes },
             { QStringLiteral("apps"), QJsonObject { { QStringLiteral("clinic-mac"), entry } } } };
}

std::optional<QByteArray> UpdateChannel::download(const QString &name) const
{
    if (name != fileName())
        return std::nullopt;
    std::lock_guard guard(m_mutex);
    return m_file;
}
