// Bridging and monitoring: links between call ports through output slots,
// and membership of the conference mixers.
#include <algorithm>
#include <set>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/log.h"
#include "media/callport/call_port.h"
#include "media/rtp/confmix.h"

namespace {

// Lower bound of the time-out that set_conference sets: a setting of 5 gives 10 s, one of 30 gives
// 30 s.
constexpr int min_conference_timeout_s = 10;

int find_port(const str& key) {
  return call_port_find(call_key_callid(key), call_key_tag(key));
}

// Claims a slot of the target for the source; logs when both are taken.
void claim_logged(call_port& target, int source, const str& source_key) {
  // The result of the claim is read back with output_slot_find, so a source that already had a
  // slot logs nothing.
  output_slot_claim(target, source);
  if (output_slot_find(target, source) < 0 && log_enabled(log_media, 4))
    log_write(log_media, 4,
              str::format("No free output slot on %s for %s", &target.key,
                          &source_key),
              str::null);
}

}  // namespace

void call_port::add_peer(const str& peer_key) {
  int q = find_port(peer_key);
  if (q < 0 || peers.count(q)) return;
  // The slot lies on the peer and carries this port's index as its source. The peer is recorded
  // below even when it had no free slot.
  claim_logged(call_ports[q], index, key);
  peers.insert(q);
}

void call_port::remove_peer(const str& peer_key) {
  int q = find_port(peer_key);
  if (q < 0 || !peers.count(q)) return;
  output_slot_release(call_ports[q], index);
  peers.erase(q);
}

void call_port::connect_peers(const std::vector<str>& keys) {
  std::set<int> wanted;
  for (const str& k : keys) {
    int q = find_port(k);
    if (q >= 0) wanted.insert(q);
  }
  // With peers {3, 5} and keys naming 5 and 7, port 3 loses its slot here, 5 keeps its own
  // undisturbed and 7 claims one below.
  for (int q : peers)
    if (!wanted.count(q)) output_slot_release(call_ports[q], index);
  // Claims in the order of the keys, so the first keys get the slots.
  for (const str& k : keys) {
    int q = find_port(k);
    // peers changes only after this loop, so the slot lookup is what stops a key given twice from
    // claiming a second slot.
    if (q >= 0 && !peers.count(q) && output_slot_find(call_ports[q], index) < 0)
      claim_logged(call_ports[q], index, key);
  }
  peers = wanted;
}

void call_port::add_monitor(const str& monitor_key) {
  int m = find_port(monitor_key);
  if (m < 0 || monitors.count(m)) return;
  // The offset keeps a monitoring link apart from a bridge link between the same two ports;
  // remove_monitor must release with the same sum.
  claim_logged(call_ports[m], index + output_source_monitored, key);
  monitors.insert(m);
  set_passthrough();
}

void call_port::remove_monitor(const str& monitor_key) {
  int m = find_port(monitor_key);
  if (m < 0 || !monitors.count(m)) return;
  output_slot_release(call_ports[m], index + output_source_monitored);
  monitors.erase(m);
  set_passthrough();
}

void call_port::set_conference(int id) {
  if (id == conference_id) return;
  // The old room is left before the new one is joined. Both use the port's one mixer slot, so the
  // reverse order would release the slot the new room counts on.
  if (conference_id != 0) {
    auto it = confmixs.find(conference_id);
    if (it != confmixs.end()) {
      it->second->remove_member(*this);
      // The map holds plain pointers, so the mixer is deleted before its entry goes; remove_member
      // has already stopped its timer.
      if (it->second->members.empty()) {
        delete it->second;
        confmixs.erase(it);
      }
    }
  }
  conference_id = id;
  if (id != 0) {
    auto it = confmixs.find(id);
    if (it == confmixs.end()) it = confmixs.emplace(id, new confmix(id)).first;
    it->second->add_member(*this);
  }
  if (index < 0) return;
  // A member never relays: its slot holds the mix.
  set_passthrough();
  set_rtp_timeout(std::max(min_conference_timeout_s,
                           get_setting(setting_timeout_conference).to_int()));
}
