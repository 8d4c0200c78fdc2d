#include "demoseed.h"

void DemoSeed::dental(const DemoClinic &) { }
