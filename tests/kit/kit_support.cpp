// Shared helpers of the kit tests (see kit_support.h).
#include "kit_support.h"
