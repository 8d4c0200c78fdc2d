#include "demoseed.h"

void DemoSeed::patients(const DemoClinic &) { }
