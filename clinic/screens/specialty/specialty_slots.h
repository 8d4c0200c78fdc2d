#pragma once

// The pregnancy and vaccination panels of the patient file (the file decides who sees them).
namespace SpecialtySlots {
void install();
} // namespace SpecialtySlots
