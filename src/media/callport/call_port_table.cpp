// The call port table: allocation, lookup, setup, release and the RTP ports.
#include <algorithm>

#include "bus/dialog_event_messages.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/host_network.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "foundation/text_util.h"
#include "media/callport/call_port.h"
#include "media/callport/call_port_hooks.h"
#include "media/codecs/codec_gate.h"
#include "media/rtp/media_path.h"
#include "registrar/digest.h"
#include "transport/dialog_cseqs.h"

call_port call_ports[call_port_count];
std::map<str, int> call_port_index;
std::multimap<str, int> call_port_index2;
int call_port_next = 0;

namespace {

// Fallback range: the end is not the settings' default end.
constexpr int rtp_range_begin = 49152;
constexpr int rtp_range_end = 57344;
constexpr int rtp_port_tries = 10;
constexpr int rtp_port_limit = 65536;
constexpr int min_connected_timeout_s = 10;

struct rtp_port_range {
  int begin = 0;
  int end = 0;
};
rtp_port_range rtp_range;

bool bindings_read = false;
str rtp_binding4;
str rtp_binding6;

void read_bindings() {
  bindings_read = true;
  str b4 = get_setting(setting_port_bind4);
  rtp_binding4 = b4.empty() ? str::null : ip_from_text(b4);
  if (rtp_binding4.length() != 4) rtp_binding4 = str(char(0), 4);
  str b6 = get_setting(setting_port_bind6);
  rtp_binding6 = b6.empty() ? str::null : ip_from_text(b6);
  if (rtp_binding6.length() != 16) rtp_binding6 = str(char(0), 16);
}

// Opens the RTP socket and, when that worked, the RTCP socket on port + 1.
bool open_pair(udp_socket& rtp, udp_socket& rtcp, const str& address,
               int port) {
  if (!rtp.open(port, address, false)) return false;
  int receive = 0, send = 0;
  rtp.set_buffers(rtp_receive_buffer_bytes, rtp_send_buffer_bytes, receive,
                  send);
  return rtcp.open(port + 1, address, false);
}

}  // namespace

void log_rtp_socket_buffers() {
  udp_socket probe;
  if (!probe.open(0, str::null, false)) return;
  int receive = 0, send = 0;
  probe.set_buffers(rtp_receive_buffer_bytes, rtp_send_buffer_bytes, receive,
                    send);
  probe.close();
  if (log_enabled(log_general, 1))
    log_write(log_general, 1,
              str::format("RTP sockets: receive buffer %d bytes, send buffer "
                          "%d bytes (asked for %d and %d)",
                          receive, send, rtp_receive_buffer_bytes,
                          rtp_send_buffer_bytes),
              str::null);
}

int rtp_port_choose() {
  if (rtp_range.begin == 0)
    rtp_range.begin = get_setting(setting_port_begin).to_int();
  if (rtp_range.end == 0)
    rtp_range.end = get_setting(setting_port_end).to_int();
  if (rtp_range.begin == 0) rtp_range.begin = rtp_range_begin;
  if (rtp_range.end == 0) rtp_range.end = rtp_range_end;
  // A range that could give a port outside 1..65535 (RTCP on port + 1) is
  // as unusable as an empty one.
  if (rtp_range.begin >= rtp_range.end || rtp_range.begin < 1 ||
      rtp_range.end > rtp_port_limit) {
    rtp_range.begin = rtp_range_begin;
    rtp_range.end = rtp_range_end;
  }
  int port = random32() % (rtp_range.end - rtp_range.begin) + rtp_range.begin;
  return port & ~1;
}

void call_port_settings_reset_for_test() {
  rtp_range = rtp_port_range();
  bindings_read = false;
}

void call_port::open_rtp_ports() {
  if (!bindings_read) read_bindings();
  for (int attempt = 0; attempt < rtp_port_tries; ++attempt) {
    int port = rtp_port_choose();
    bool ok4 = !system_ipv4 ||
               open_pair(rtp_socket4, rtcp_socket4, rtp_binding4, port);
    bool ok6 = ok4 && (!system_ipv6 || open_pair(rtp_socket6, rtcp_socket6,
                                                 rtp_binding6, port));
    if (ok4 && ok6) {
      if (system_ipv4) {
        rtp_socket4.set_tos(tos);
        rtcp_socket4.set_tos(tos);
      }
      if (system_ipv6) {
        rtp_socket6.set_tos(tos);
        rtcp_socket6.set_tos(tos);
      }
      return;
    }
  }
  if (log_enabled(log_media, 1))
    log_write(log_media, 1, str("Could not allocate new ports!"), str::null);
}

namespace {

// Serial -> index of the unproven legs, oldest first.
std::map<uint64_t, int> unproven_ports;
uint64_t unproven_next_serial = 1;

// Frees the oldest unproven leg; false when there is none.
bool free_oldest_unproven() {
  if (unproven_ports.empty()) return false;
  int index = unproven_ports.begin()->second;
  if (log_enabled(log_sip, 7)) {
    str key = call_ports[index].key;
    log_write(
        log_sip, 7,
        str::format("Call port of unproven leg %s freed for a new leg", &key),
        str::null);
  }
  call_port_free(index);
  return true;
}

int allocate_free_slot(const str& call_id, const str& tag) {
  for (int tries = 0; tries < call_port_count; ++tries) {
    int s = call_port_next;
    call_port_next = s + 1 > call_port_count - 1 ? 0 : s + 1;
    if (!call_ports[s].is_free()) continue;
    call_port_index[call_id + str("#") + tag] = s;
    call_port_index2.insert({call_id, s});
    call_ports[s].index = s;
    dialog_cseqs_set(call_id);
    return s;
  }
  return -1;
}

}  // namespace

int call_port_allocate(const str& call_id, const str& tag) {
  assert_locked(srv_run_mutex, "call_port_allocate");
  int s = allocate_free_slot(call_id, tag);
  if (s < 0 && free_oldest_unproven()) s = allocate_free_slot(call_id, tag);
  return s;
}

int call_port_allocate_unproven(const str& key) {
  assert_locked(srv_run_mutex, "call_port_allocate_unproven");
  if (static_cast<int>(unproven_ports.size()) >= unproven_port_limit)
    free_oldest_unproven();
  int index = call_port_allocate(call_key_callid(key), call_key_tag(key));
  if (index < 0) return index;
  call_port& port = call_ports[index];
  port.setup(key);
  port.unproven_serial = unproven_next_serial++;
  unproven_ports[port.unproven_serial] = index;
  return index;
}

void call_port_proven(call_port& port) {
  if (!port.unproven_serial) return;
  unproven_ports.erase(port.unproven_serial);
  port.unproven_serial = 0;
}

int call_port_unproven_count() {
  return static_cast<int>(unproven_ports.size());
}

int call_port_find_key(const str& key) {
  auto it = call_port_index.find(key);
  return it == call_port_index.end() ? -1 : it->second;
}

int call_port_find(const str& call_id, const str& tag) {
  return call_port_find_key(call_id + str("#") + tag);
}

int call_port_find_callid(const str& call_id) {
  auto it = call_port_index2.find(call_id);
  return it == call_port_index2.end() ? -1 : it->second;
}

int call_port_index_size() { return static_cast<int>(call_port_index.size()); }

int call_port_index2_size() {
  return static_cast<int>(call_port_index2.size());
}

str call_key_callid(const str& key) { return key.field(0, '#'); }

str call_key_tag(const str& key) { return key.field(1, '#'); }

void call_port::setup(const str& new_key) {
  assert_locked(srv_run_mutex, "call_port::setup");
  key = new_key;
  setup_dialog();
  setup_stream();
  // Contact and sockets
  set_contact_uri();
  open_rtp_ports();
  setup_local_sdp();
  // Output slots empty, receive statistics from now.
  for (output_slot& slot : output_slots) slot.reset();
  rx_stat_start = rtimestamp::now();
  // Timers and detectors
  int max_duration = get_setting(setting_max_call_duration).to_int();
  if (max_duration > 0)
    set_duration_timer(max_duration, str("Maximum call duration"));
  setup_detectors();
  set_rtp_timeout(std::max(min_connected_timeout_s,
                           get_setting(setting_timeout_connected).to_int()));
  // The RTP thread waits on the new sockets from now on.
  rtp_thread_wake();
}

void call_port::release_bridge(int old) {
  // The ports this one listened to or was fed by
  for (output_slot& slot : output_slots) {
    int v = slot.source;
    if (v < 0) continue;
    if (v != output_source_mixer) {
      call_port& other = call_ports[v % call_port_count];
      if (v >= output_source_monitored)
        other.monitors.erase(old);
      else
        other.peers.erase(old);
    }
    slot.reset();
  }
  // The ports this one fed or was listened to by
  if (old >= 0) {
    for (int p : peers) output_slot_release(call_ports[p], old);
    for (int m : monitors)
      output_slot_release(call_ports[m], old + output_source_monitored);
  }
  peers.clear();
  monitors.clear();
}

void call_port::release() {
  call_port_proven(*this);
  // Out of its conference.
  set_conference(0);
  int old = index;
  index = -1;
  key.clear();
  release_bridge(old);
  release_dialog();
  release_stream();
}

call_port::~call_port() { set_conference(0); }

void call_port_free(int index) {
  assert_locked(srv_run_mutex, "call_port_free");
  if (index < 0 || index >= call_port_count) return;
  call_port& port = call_ports[index];
  if (port.is_free()) return;
  str key = port.key;
  // Legs that listen to this one end with it.
  while (!port.monitors.empty()) {
    int m = *port.monitors.begin();
    call_port& listener = call_ports[m];
    str listener_key = listener.key;
    if (log_enabled(log_media, 5))
      log_write(log_media, 5,
                str::format("Monitored call on %s ended", &listener_key),
                str::null);
    port.remove_monitor(listener_key);
    port.monitors.erase(m);
    listener.disconnect();
    soap_dialog_hangup(listener_key, str::null);
    call_port_free(m);
  }
  for (int p : port.peers) {
    call_port& peer = call_ports[p];
    output_slot_release(peer, index);
    peer.peers.erase(index);
    peer.set_passthrough();
  }
  port.peers.clear();
  str call_id = call_key_callid(key);
  auto range = call_port_index2.equal_range(call_id);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == index) {
      call_port_index2.erase(it);
      break;
    }
  }
  // A later allocation under the same key may have taken the entry over.
  auto entry = call_port_index.find(key);
  if (entry != call_port_index.end() && entry->second == index)
    call_port_index.erase(entry);
  port.release();
  // Through the loopback trunk two ports share a Call-ID: the survivor keeps
  // its CSeq counter.
  if (call_port_index2.find(call_id) == call_port_index2.end())
    dialog_cseqs_erase(call_id);
  soap_dialog_end(key);
}

digest_answer* call_port_digest_answer(int index) {
  if (index < 0 || index >= call_port_count || call_ports[index].is_free())
    return nullptr;
  return &call_ports[index].digest;
}
