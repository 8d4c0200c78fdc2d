#include "demoseed.h"

void DemoSeed::reports(const DemoClinic &) { }
