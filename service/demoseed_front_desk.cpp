#include "demoseed.h"

void DemoSeed::frontDesk(const DemoClinic &) { }
