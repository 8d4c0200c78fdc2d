/*
 * Keeps the one builder of 3D views in a function-local static that setting, asking and building
 * share.
 */
#include "mouth_slot.h"

namespace {

MouthSlot::Factory &factoryOf()
{
    static MouthSlot::Factory factory;
    return factory;
}

} // namespace

void MouthSlot::setFactory(Factory factory)
{
    factoryOf() = std::move(factory);
}

bool MouthSlot::isSet()
{
    return static_cast<bool>(factoryOf());
}

MouthView *MouthSlot::view(const MouthModel &model, Pick pick, QWidget *parent)
{
    const Factory &factory = factoryOf();
    // pick is handed on only when a builder exists.
    return factory ? factory(model, std::move(pick), parent) : nullptr;
}
