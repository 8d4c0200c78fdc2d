/*
 * Finds an object's keys by walking the JSON bytes once from the front, without building a
 * document. jsonKeysAt goes down one object for each path entry and skips the values beside the
 * path, while Scanner holds the single reading position that both advance. A step that fails
 * leaves that position where it stopped, so the caller gives up with an empty list instead of
 * trying again.
 */
#include "json_keys.h"

#include <optional>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A forward reader over JSON text that skips values and reads keys.
class Scanner
{
public:
    explicit Scanner(const QByteArray &text)
        : m_text(text)
    { }

    void skipSpace()
    {
        while (m_at < m_text.size()) {
            const char c = m_text.at(m_at);
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                break;
            ++m_at;
        }
    }

    bool take(char expected)
    {
        skipSpace();
        if (m_at < m_text.size() && m_text.at(m_at) == expected) {
            ++m_at;
            return true;
        }
        return false;
    }

    char peek()
    {
        skipSpace();
        // The zero character stands for the end of the text, which skipValue treats as a failure.
        return m_at < m_text.size() ? m_text.at(m_at) : '\0';
    }

    // A string at the reading position, decoded; nothing when there is no valid string.
    std::optional<QString> string()
    {
        skipSpace();
        const qsizetype start = m_at;
        if (!skipString())
            return std::nullopt;
        // Qt decodes the escapes: the string is read back as the only element of an array.
        const QByteArray wrapped = '[' + m_text.mid(start, m_at - start) + ']';
        const QJsonDocument document = QJsonDocument::fromJson(wrapped);
        if (!document.isArray() || document.array().size() != 1 || !document.array().at(0).isString())
            return std::nullopt;
        return document.array().at(0).toString();
    }

    // Skips one value of any kind; false when the text is not valid there.
    bool skipValue(int depth = 0)
    {
        // The recursion is bounded, so deeply nested text ends in a failure instead of exhausting
        // the stack.
        if (depth > 512)
            return false;
        switch (peek()) {
        case '"':
            return skipString();
        case '{':
            ++m_at;
            if (take('}'))
                return true;
            do {
                if (peek() != '"' || !skipString() || !take(':') || !skipValue(depth + 1))
                    return false;
            } while (take(','));
            return take('}');
        case '[':
            ++m_at;
            if (take(']'))
                return true;
            do {
                if (!skipValue(depth + 1))
                    return false;
            } while (take(','));
            return take(']');
        case '\0':
            return false;
        default:
            return skipLiteral();
        }
    }

private:
    // Skips no blanks itself: callers run skipSpace or peek first, so that the position is on the
    // opening quote.
    bool skipString()
    {
        if (m_at >= m_text.size() || m_text.at(m_at) != '"')
            return false;
        ++m_at;
        while (m_at < m_text.size()) {
            const char c = m_text.at(m_at++);
            if (c == '\\')
                ++m_at;
            else if (c == '"')
                return true;
        }
        return false;
    }

    // A number, true, false or null: the characters up to the next delimiter.
    bool skipLiteral()
    {
        const qsizetype start = m_at;
        while (m_at < m_text.size()) {
            const char c = m_text.at(m_at);
            if (c == ',' || c == '}' || c == ']' || c == ' ' || c == '\t' || c == '\n' || c == '\r')
                break;
            ++m_at;
        }
        // An empty run means that a delimiter stands where a value should, as in {"a":,}.
        return m_at > start;
    }

    // Held by reference, so the bytes must outlive the scanner.
    const QByteArray &m_text;
    qsizetype m_at = 0;
};

} // namespace

QStringList jsonKeysAt(const QByteArray &json, const QStringList &path)
{
    Scanner scanner(json);
    qsizetype level = 0;
    while (true) {
        if (!scanner.take('{'))
            return {};
        const bool target = level == path.size();
        QStringList keys;
        bool descended = false;
        if (scanner.take('}'))
            return target ? keys : QStringList();
        do {
            const std::optional<QString> key = scanner.string();
            if (!key || !scanner.take(':'))
                return {};
            // Only peeks at the brace, because the next round's take('{') must consume it. A
            // matching key whose value is no object is skipped like the others: with path ["a"],
            // {"a":1,"a":{"b":2}} gives ["b"].
            if (!target && *key == path.at(level) && scanner.peek() == '{') {
                descended = true;
                break;
            }
            if (target && !keys.contains(*key))
                keys << *key;
            if (!scanner.skipValue())
                return {};
        } while (scanner.take(','));
        if (descended) {
            ++level;
            continue;
        }
        // The target must be closed before its keys count; text after it is not read.
        return target && scanner.take('}') ? keys : QStringList();
    }
}
