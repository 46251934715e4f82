// Stand-ins until the feature services are built: no service flag has a
// clock and no wake-up call is booked.
#include "features/service_flags.h"
#include "features/wakeup.h"
#include "foundation/clock.h"

// Only the timing of the pass: the seconds to the next multiple of 15 s.
int service_flag_clock_refresh() { return 15 - int(now_seconds() % 15); }

void wakeup_load() {}
void wakeup_run() {}
