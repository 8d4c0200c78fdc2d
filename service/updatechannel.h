#pragma once

#include <mutex>
#include <optional>

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The release that "latest" announces and the file it points at.
class UpdateChannel
{
public:
    UpdateChannel();

    // Publishes a release whose file holds these bytes; its SHA-256 is computed unless a
    // digest is given (tests give a wrong or empty one on purpose).
    void publish(const QString &version, const QString &notes, const QByteArray &file,
                 std::optional<QString> sha256 = std::nullopt);
    // Answers "latest" with exactly this object instead.
    void setAnswer(const QJsonObject &answer);

    // The "latest" answer, with download addresses under `baseUrl`.
    QJsonObject answer(const QString &baseUrl) const;
    // The file's name in the download path, and its bytes.
    QString fileName() const;
    std::optional<QByteArray> download(const QString &name) const;

private:
    mutable std::mutex m_mutex;
    QString m_version;
    QString m_notes;
    QByteArray m_file;
    QString m_sha256;
    std::optional<QJsonObject> m_answer;
};
