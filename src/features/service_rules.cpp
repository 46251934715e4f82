#include "features/service_rules.h"

#include "foundation/log.h"

namespace {

void not_placed(const char* what, int account) {
  if (log_enabled(log_app, 9))
    log_write(
        log_app, 9,
        str::format("No caller service: %s of %d not placed", what, account),
        str::null);
}

}  // namespace

feature_service_rules service_rules = {
    [](int) { return false; },
    [](int, const str&, int) { return str(); },
    [](const str&) { return false; },
    [] { return str(); },
    [](int account, const str&, const str&, const str&) {
      not_placed("wakeup call", account);
    },
    [](int account, const str&, const str&, const str&, const str&) {
      not_placed("callback", account);
    },
    [](const str&) { return str("wakeup"); },
};
