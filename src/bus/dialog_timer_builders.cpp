// Builders of the dialog timer messages, both halves.
#include "bus/dialog_timer_messages.h"
#include "bus/messages/dialog_events.h"
#include "bus/messages/dialog_timers.h"

void send_set_dialog_timeout(const str& call_id, const str& expires,
                             const str& timer_name, const str& timer_text) {
  using m = set_dialog_timeout_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id)
      .put(m::timer_name, timer_name)
      .put(m::timer_text, timer_text);
  // Written as the number the core reads from it, so no markup can pass.
  if (!expires.empty()) w.number(m::expires, expires.to_int());
  w.send_to_srv();
}

void send_clear_dialog_timeout(const str& call_id) {
  using m = clear_dialog_timeout_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id);
  w.send_to_srv();
}

void soap_dialog_timeout_report(const str& call_id, const str& timer_name,
                                const str& timer_text) {
  using m = dialog_timeout_report_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id)
      .put(m::timer_name, timer_name)
      .put(m::timer_text, timer_text);
  w.send_to_ctrl();
}
