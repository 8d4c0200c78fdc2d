#include "demoseed.h"

void DemoSeed::perio(const DemoClinic &) { }
