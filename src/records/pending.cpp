// Stand-ins until the TAPI interface is built: a TAPI client's command does
// nothing yet.
#include "foundation/log.h"
#include "foundation/stand_in_log.h"
#include "records/tapi.h"

void tapi_action(int, const str&) {}

// No TAPI events yet: one line (category 3, level 9) names the row.
void tapi_call_state(int call_row, const str& subscription) {
  if (log_enabled(log_app, 9))
    log_write(
        log_app, 9,
        str::format("Stand-in tapi_call_state: %d %s", call_row, &subscription),
        str::null);
}
