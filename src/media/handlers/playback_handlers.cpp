// Core handlers of the playback commands.
#include "bus/message_reader.h"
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
  soap_reader r(content);
  call_port* port = port_of(r.text("CallID"));
  if (!port) return;
  port->set_playback_loop(r.flag_nocase("PlayLoop"));
  port->set_playback(r.text("PlayFile"));
  str speed = r.text("Speed");
  if (!speed.empty()) port->set_playback_speed(speed.to_int());
}

void soap_set_playback_speed(const str& content) {
  soap_reader r(content);
  call_port* port = port_of(r.text("CallID"));
  if (port) port->set_playback_speed(r.number("Speed", 1));
}

void soap_set_moh_file(const str& content) {
  soap_reader r(content);
  call_port* port = port_of(r.text("CallID"));
  if (!port) return;
  bool has_file = r.has("MOHFile");
  str file = r.text("MOHFile");
  if (has_file) port->set_moh_source(file);
  if (r.has("MOHVolume"))
    port->set_moh_volume(r.number("MOHVolume", 0));
  else if (has_file && file.empty())
    port->set_moh_volume(0);
  if (r.has("MOHDelta")) port->set_moh_delta(r.number("MOHDelta", 0));
  if (r.has("MOHDestination"))
    port->set_moh_target(r.number("MOHDestination", 0));
}
