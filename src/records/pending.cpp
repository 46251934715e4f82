// Stand-ins until the TAPI interface and the SOAP interface are built: a
// TAPI client's command does nothing yet.
#include "foundation/log.h"
#include "foundation/stand_in_log.h"
#include "records/soap_http.h"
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

// No SOAP interface yet: every request is answered 501 "Not Implemented"
// with an empty response; one line (category 5, level 9) says so.
void soap_http_request(const str&, int& status, str& reason, str& response) {
  if (log_enabled(log_web, 9))
    log_write(log_web, 9, str("Stand-in soap_http_request"), str::null);
  status = 501;
  reason = str("Not Implemented");
  response.clear();
}
