// The web page tests run real web views.
#include "web_test_main.h"
