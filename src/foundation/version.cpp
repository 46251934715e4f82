#include "foundation/version.h"

const char* version_number() { return "3.5.0.3301"; }

str append_version(const str& text) {
  return text + str(":") + str(version_number());
}
