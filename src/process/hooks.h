// The wiring of the lower layers to the work above them: every library
// that fills hooks of the libraries below it does so in its own
// register_<library>() (<library>/register_hooks.h).
#pragma once

// Runs every library's register function, in the order of the layers, so
// that a later layer's fill of a shared table comes after an earlier one's.
// Run once at start-up before the configuration is loaded; tests that need
// the wiring run it too.
void set_hooks();
