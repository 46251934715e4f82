// Messages of the bus that serve the system as a whole.
#pragma once

// Builds Reset and posts it to the server core, which empties its run-time
// state.
void send_reset();
