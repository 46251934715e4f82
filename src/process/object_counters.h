// The lines of the object report that the process registers.
#pragma once

// Registers the object report lines of every subsystem built so far, in
// report order. Once, at start-up, before the worker threads run.
void register_object_counters();
