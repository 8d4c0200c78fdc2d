#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

class LocalDb;

// What a page needs to know of who works at this computer: the store, the signed-in member
// with their role and permissions, and the workspace's name, currency and modules. The desk is
// one; a page that needs nothing else of it takes a Session.
class Session
{
public:
    virtual LocalDb &db() const = 0;
    // The signed-in member's id as text; empty while nobody is signed in.
    virtual QString memberId() const = 0;
    virtual QString userName() const = 0;
    virtual QString userRole() const = 0;
    virtual bool isOwner() const = 0;
    virtual bool isDoctor() const = 0;
    virtual bool can(const QString &permission) const = 0;
    virtual QString memberName(const QVariant &memberId) const = 0;
    virtual QString wsName() const = 0;
    virtual QString currency() const = 0;
    virtual QStringList modules() const = 0;

protected:
    Session() = default;
    Session(const Session &) = default;
    Session &operator=(const Session &) = default;
    ~Session() = default;
};
