// The version of the server: printed by --version, logged at start-up and
// carried by every User-Agent header the server core writes.
#pragma once

// Returns the version number text "3.5.0.3301" (static storage, never freed).
const char* version_number();
