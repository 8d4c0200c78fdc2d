#pragma once

#include <stdexcept>

#include <QString>

// A request the service turns down: the status and the body's "message" and "reason".
class ServiceRefusal : public std::runtime_error
{
public:
    ServiceRefusal(int status, QString message, QString reason = {})
        : std::runtime_error(message.toStdString())
        , status(status)
        , message(std::move(message))
        , reason(std::move(reason))
    { }

    int status;
    QString message;
    QString reason;
};
