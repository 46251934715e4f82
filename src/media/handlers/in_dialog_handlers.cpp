#include "bus/in_dialog_messages.h"
#include "bus/messages/in_dialog.h"
#include "foundation/run_locks.h"
#include "media/callport/call_port.h"
#include "media/handlers/bus_handlers.h"
#include "media/handlers/leg_port.h"

void soap_send_reinvite(const str& content) {
  assert_locked(srv_run_mutex, "soap_send_reinvite");
  using m = send_reinvite_message;
  bus_reader<m> r(content);
  int index = leg_port(r.text(m::call_id));
  if (index < 0) return;
  call_port& port = call_ports[index];
  port.update_single_peer();
  port.replace_from_to(r.text(m::from), r.text(m::to));
  port.reinvite();
}

void soap_send_aoc(const str& content) {
  assert_locked(srv_run_mutex, "soap_send_aoc");
  using m = send_aoc_message;
  bus_reader<m> r(content);
  int index = leg_port(r.text(m::call_id));
  if (index < 0) return;
  call_ports[index].send_info(r.text(m::aoc));
}

void soap_move_ivr(const str& content) {
  assert_locked(srv_run_mutex, "soap_move_ivr");
  using m = move_ivr_message;
  bus_reader<m> r(content);
  int from = leg_port(r.text(m::from));
  int to = leg_port(r.text(m::to));
  if (from < 0 || to < 0 || from == to) return;
  call_ports[to].copy_media(call_ports[from]);
}
