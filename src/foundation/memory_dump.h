// Memory dump files under "dump/".
#pragma once

#include "foundation/str.h"

// Writes the statistics line to "dump/info.txt" and each string block to
// "dump/s<address>-<count>-<start>-<end>.bin". Holds every allocator lock while
// it writes the block files.
void dump_memory();

// Writes the statistics line to the next "dump/quickinfo_<n>.txt" (n from 1).
void dump_quickinfo();
