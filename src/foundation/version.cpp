#include "foundation/version.h"

const char* version_number() { return "3.5.0.3301"; }
