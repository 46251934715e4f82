// Core handlers of the playback commands.
#include "bus/messages/playback.h"
#include "bus/playback_messages.h"
#include "media/callport/call_port.h"
#include "media/handlers/bus_handlers.h"

namespace {

call_port* port_of(const str& key) {
  int i = call_port_find(call_key_callid(key), call_key_tag(key));
  return i < 0 ? nullptr : &call_ports[i];
}

}  // namespace

void soap_set_playfile(const str& content) {
  using m = set_playfile_message;
  bus_reader<m> r(content);
  call_port* port = port_of(r.text(m::call_id));
  if (!port) return;
  port->set_playback_loop(r.flag_nocase(m::loop));
  port->set_playback(r.text(m::files));
  str speed = r.text(m::speed);
  if (!speed.empty()) port->set_playback_speed(speed.to_int());
}

void soap_set_playback_speed(const str& content) {
  using m = set_playback_speed_message;
  bus_reader<m> r(content);
  call_port* port = port_of(r.text(m::call_id));
  if (port) port->set_playback_speed(r.number(m::speed, 1));
}

void soap_set_moh_file(const str& content) {
  using m = set_moh_file_message;
  bus_reader<m> r(content);
  call_port* port = port_of(r.text(m::call_id));
  if (!port) return;
  bool has_file = r.has(m::file);
  str file = r.text(m::file);
  if (has_file) port->set_moh_source(file);
  if (r.has(m::volume))
    port->set_moh_volume(r.number(m::volume, 0));
  else if (has_file && file.empty())
    port->set_moh_volume(0);
  if (r.has(m::delta)) port->set_moh_delta(r.number(m::delta, 0));
  if (r.has(m::destination)) port->set_moh_target(r.number(m::destination, 0));
}
