#pragma once

#include <stdexcept>

#include <QString>

// A business refusal of the clinic: what() and message() are the bare Arabic sentence to
// show the user, without any prefix.
class ClinicError : public std::runtime_error
{
public:
    explicit ClinicError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    { }

    QString message() const { return m_message; }

private:
    QString m_message;
};
