// The 3D view tests run real web views. Offscreen they have no WebGL; the WebGL cases run
// under a virtual X server (see tests/CMakeLists.txt) and skip where there is none.
#include "web_test_main.h"
