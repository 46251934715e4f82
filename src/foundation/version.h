// The version of the server: printed by --version, logged at start-up and
// carried by every User-Agent header the server core writes.
#pragma once

#include "foundation/str.h"

// Returns the version number text "3.5.0.3301" (static storage, never freed).
const char* version_number();

// The text followed by ":" and the version number (the ETag suffix of the
// web server's built-in files).
str append_version(const str& text);
