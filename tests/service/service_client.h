/*
 * Sends requests to the service over httplib and turns each reply into a status, a parsed object
 * and the raw bytes. post and get put the path under /api/desktop/ and add the common headers,
 * while getAbsolute sends the path as given without them. The token is read anew for each request,
 * so setToken affects the calls that follow it.
 */
#pragma once

#include <httplib.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// A bare HTTP client for the service's own tests, sending what the program would.
class ServiceClient
{
public:
    struct Answer
    {
        int status = 0; // 0 when there was no answer
        QJsonObject json;
        QByteArray body;
    };

    ServiceClient(const QString &url, QString token = {})
        : m_client(url.toStdString())
        , m_token(std::move(token))
    {
        // Both limits are in seconds; a service that hangs ends as status 0 instead of blocking
        // the test run.
        m_client.set_connection_timeout(5);
        m_client.set_read_timeout(10);
    }

    void setToken(const QString &token) { m_token = token; }

    Answer post(const QString &path, const QJsonObject &body, const httplib::Headers &extra = {})
    {
        const std::string text = QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
        return answer(m_client.Post((QStringLiteral("/api/desktop/") + path).toStdString(), headers(extra),
                                    text, "application/json"));
    }

    Answer get(const QString &path, const httplib::Params &query = {}, const httplib::Headers &extra = {})
    {
        return answer(
            m_client.Get((QStringLiteral("/api/desktop/") + path).toStdString(), query, headers(extra)));
    }

    Answer getAbsolute(const std::string &path) { return answer(m_client.Get(path)); }

private:
    httplib::Headers headers(const httplib::Headers &extra) const
    {
        httplib::Headers all { { "Accept", "application/json" },
                               { "X-App-Version", "Clinic 3.6.0" },
                               { "User-Agent", "Halvora-Clinic/3.6.0 (macOS)" } };
        if (!m_token.isEmpty()) {
            all.emplace("Authorization", "Bearer " + m_token.toStdString());
            all.emplace("X-Device-Token", m_token.toStdString());
        }
        // httplib's headers are a multimap, so emplace alone would send the default and the
        // override together. Erasing first lets a test replace a token header, even with an empty
        // value.
        for (const auto &[name, value] : extra) {
            all.erase(name);
            all.emplace(name, value);
        }
        return all;
    }

    static Answer answer(const httplib::Result &result)
    {
        if (!result)
            return {};
        const QByteArray body = QByteArray::fromStdString(result->body);
        // A body that is not a JSON object gives an empty json; body still holds what arrived.
        return { result->status, QJsonDocument::fromJson(body).object(), body };
    }

    httplib::Client m_client;
    QString m_token;
};
