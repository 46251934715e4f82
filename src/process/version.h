// The version of the server, as printed by --version and logged at start-up.
#pragma once

// Returns the version number text "3.5.0.3301" (static storage, never freed).
const char* version_number();
