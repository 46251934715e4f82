/*
 * Turns whole seconds into decimal milliseconds text, 20 becoming "20000", and sends it as a named
 * timer request.
 */
#include "services/dialog_timers.h"

#include "bus/dialog_timer_messages.h"

namespace {
constexpr int milliseconds_per_second = 1000;
}

void set_call_timeout(const str& call_id, int seconds, const str& name) {
  send_set_dialog_timeout(call_id, str(seconds * milliseconds_per_second, 1),
                          name, str::null);
}
