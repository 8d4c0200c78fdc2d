#include "demoseed.h"

void DemoSeed::visits(const DemoClinic &) { }
