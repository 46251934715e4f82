// Stand-ins until the rest of call control is built. Each writes one line
// (category 3, level 9) with its name and the row or key it was given.
#include "callcontrol/call_ending.h"
#include "callcontrol/calling_cards.h"
#include "callcontrol/calls.h"
#include "callcontrol/extcall.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "sip/status_codes.h"

namespace {
void stand_in(const char* name, const str& what) {
  if (!log_enabled(log_app, 9)) return;
  str n(name);
  log_write(log_app, 9, str::format("Stand-in %s: %s", &n, &what), str::null);
}
}  // namespace

void extcall::on_dtmf(const str& digit) {
  stand_in("extcall::on_dtmf", key + " " + digit);
}

// No calling-card server client yet: nothing is dialled without the
// server's grant, and nobody waits for a reply that cannot come.
void extcall::calling_card_login(const str&, const str& entered) {
  stand_in("extcall::calling_card_login", key + " " + entered);
  hangup_call(row, sip_service_unavailable, c_service_unavailable);
  row = 0;
}
void extcall::calling_card_credit(const str&, const str& who,
                                  const str& entered) {
  stand_in("extcall::calling_card_credit", key + " " + who + " " + entered);
  hangup_call(row, sip_service_unavailable, c_service_unavailable);
  row = 0;
}

// No calling-card server client yet: nothing is reported.
void calling_card_cdr(int row, const str& call_id, const str& charged_call_id) {
  stand_in("calling_card_cdr",
           str::format("%d %s %s", row, &call_id, &charged_call_id));
}
