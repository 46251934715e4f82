// CO lines of trunks.
#pragma once

// Frees the CO line whose call column holds that calls row and refreshes its
// lamps; nothing when there is none.
void release_co_line(int call_row);
