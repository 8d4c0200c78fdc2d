#include "demoseed.h"

void DemoSeed::billing(const DemoClinic &) { }
