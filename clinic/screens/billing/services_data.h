#pragma once

#include "value.h"

#include <optional>

#include <QString>
#include <QVariantMap>

class Clinic;

// The clinic's price list as the billing pages read and write it. No widgets.
class ServicesData
{
public:
    // Every service that is not deleted, in the list's order (sort, then name).
    static Rows all(const Clinic &clinic);
    // The services an invoice can use: not deleted and not switched off, in the list's order.
    static Rows active(const Clinic &clinic);
    // Stores a service's fields: an update of the given one, or a new service at the top of
    // the list's order.
    static void save(const Clinic &clinic, const std::optional<QString> &id, QVariantMap row);
};
