// The core's handlers of the media path commands: bridges, one-way audio
// paths, listeners and conference announcements.
#include <vector>

#include "bus/media_path_messages.h"
#include "bus/messages/media_path.h"
#include "media/callport/call_port.h"
#include "media/handlers/bus_handlers.h"
#include "media/handlers/leg_port.h"
#include "media/rtp/confmix.h"

void soap_connect_calls(const str& content) {
  using m = connect_calls_message;
  std::vector<str> keys = bus_reader<m>(content).all(m::call_id);
  for (size_t i = 0; i < keys.size(); ++i) {
    int p = leg_port(keys[i]);
    if (p < 0) continue;
    std::vector<str> others;
    for (size_t j = 0; j < keys.size(); ++j)
      if (j != i) others.push_back(keys[j]);
    call_ports[p].connect_peers(others);
    call_ports[p].start_rtp();
  }
  // Pass-through is chosen once both directions of every pair are set.
  for (const str& key : keys) {
    int p = leg_port(key);
    if (p >= 0) call_ports[p].set_passthrough();
  }
}

void soap_change_rtp_dest(const str& content) {
  using m = change_rtp_dest_message;
  bus_reader<m> r(content);
  int p = leg_port(r.text(m::call_id));
  if (p < 0) return;
  call_port& port = call_ports[p];
  for (const str& key : r.all(m::add)) port.add_peer(key);
  for (const str& key : r.all(m::sub)) port.remove_peer(key);
  port.set_passthrough();
  port.start_rtp();
}

void soap_set_listener(const str& content) {
  using m = set_listener_message;
  bus_reader<m> r(content);
  int p = leg_port(r.text(m::call_id));
  if (p < 0) return;
  call_port& port = call_ports[p];
  // add_monitor and remove_monitor re-decide pass-through themselves.
  for (const str& key : r.all(m::add)) port.add_monitor(key);
  for (const str& key : r.all(m::sub)) port.remove_monitor(key);
}

void soap_play_conference_announcement(const str& content) {
  using m = play_conference_announcement_message;
  bus_reader<m> r(content);
  auto it = confmixs.find(r.text(m::conference).to_int());
  if (it == confmixs.end()) return;
  it->second->set_playback(r.text(m::files));
}
