#pragma once

#include <QString>

// Row ids: 26 lower-case Crockford base-32 characters, 10 of milliseconds and 16 random,
// increasing within one millisecond.
class Ulid
{
public:
    static QString next();
};
