/*
 * Holds one process-wide chart builder in a function-local static, which setFactory replaces and
 * the other calls read.
 */
#include "dental_slot.h"

namespace {

DentalSlot::Factory &factoryOf()
{
    // Constructed on the first call, so it exists however early setFactory runs.
    static DentalSlot::Factory factory;
    return factory;
}

} // namespace

void DentalSlot::setFactory(Factory factory)
{
    factoryOf() = std::move(factory);
}

bool DentalSlot::isSet()
{
    return static_cast<bool>(factoryOf());
}

QWidget *DentalSlot::chart(Clinic &clinic, const Row &patient, const QString &visitId, QWidget *parent)
{
    const Factory &factory = factoryOf();
    return factory ? factory(clinic, patient, visitId, parent) : nullptr;
}
