// CSTA call control does nothing yet: each command is answered 501 "Not
// Implemented" with an empty response (nothing was started); one line
// (category 9, level 5) names it.
#include "foundation/constants.h"
#include "foundation/log.h"
#include "soap/csta.h"

namespace {

constexpr int status_not_implemented = 501;

void not_built(const str& name, int& status, str& reason, str& response) {
  if (log_enabled(log_soap, 5))
    log_write(log_soap, 5, str::format("Stand-in %s", &name), str::null);
  status = status_not_implemented;
  reason = c_not_supported;
  response.clear();
}

}  // namespace

void csta_make_call(const str&, int& status, str& reason, str& response,
                    http_session*) {
  not_built(str("csta_make_call"), status, reason, response);
}

void csta_clear_call(const str&, const str&, int& status, str& reason,
                     str& response, http_session*) {
  not_built(str("csta_clear_call"), status, reason, response);
}

void csta_directed_pickup(const str&, int& status, str& reason, str& response,
                          http_session*) {
  not_built(str("csta_directed_pickup"), status, reason, response);
}
