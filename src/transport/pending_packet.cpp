#include "transport/pending_packet.h"

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/constants.h"
#include "foundation/host_network.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "sip/methods.h"
#include "sip/params.h"
#include "sip/placeholders.h"
#include "sip/status_codes.h"
#include "sip/transport_name.h"
#include "transport/challenge_answer.h"
#include "transport/dialog_cseqs.h"
#include "transport/dispatch.h"
#include "transport/loopback_trunk.h"
#include "transport/send_packet.h"
#include "transport/sip_ports.h"
#include "transport/transaction_timers.h"

std::map<str, std::unique_ptr<pending_packet>> pending_packets;

namespace {

constexpr int branch_random_length = 16;

bool socket_send(const str& key, const sip_destination& d, const str& bytes) {
  return sip_transport_send(d.transport, key, d.address, bytes, d.tls_name);
}
void no_trusted(const str&, int, const ip_port&) {}
void no_finish(const str&) {}

pending_packet* find_pending(const str& key) {
  auto it = pending_packets.find(key);
  return it == pending_packets.end() ? nullptr : it->second.get();
}

str transaction_key(const str& method, const str& branch) {
  return method + " " + branch;
}

bool is_udp(const pending_packet& p) {
  return p.current >= 0 && p.destinations[p.current].transport == transport_udp;
}

// Sends over the destination: the loopback trunk's own road, else a socket.
bool send_to(const str& socket_key, const sip_destination& d,
             const str& bytes) {
  if (d.loopback) return loopback_send(d, bytes);
  return transaction_hooks.send(socket_key, d, bytes);
}

void on_retransmit(const str& key);
void on_timeout(const str& key);
void on_failover(const str& key);
void on_resolved(const str& key);
void begin_sending(pending_packet* p);

// The bytes of the request towards the destination with the given branch.
str wire_text(const sip_packet& request, const str& branch,
              const sip_destination& d) {
  sip_packet copy = request;
  str name = transport_name(d.transport);
  str upper;
  for (int i = 0; i < name.length(); ++i)
    upper += char(name[i] >= 'a' && name[i] <= 'z' ? name[i] - 32 : name[i]);
  copy.vias.insert(copy.vias.begin(),
                   str("SIP/2.0/") + upper +
                       " {x-pre-adr}:{x-pre-port};branch=" + branch + ";rport");
  keep_keys_to_tls(copy, d.transport);
  str text = copy.to_string(get_setting(setting_short_header) == "true");
  ip_port local = request.public_address;
  if (local.address.empty()) {
    local = transaction_hooks.local_address(request.local_socket, d.transport,
                                            d.address.address);
  }
  sip_placeholders v = sip_placeholders_for(d.transport, local);
  return fill_message_placeholders(text, v);
}

// Takes the transaction out of the map (its jobs end with it).
std::unique_ptr<pending_packet> take(const str& key) {
  auto it = pending_packets.find(key);
  if (it == pending_packets.end()) return nullptr;
  std::unique_ptr<pending_packet> p = std::move(it->second);
  pending_packets.erase(it);
  return p;
}

// Ends the transaction with a made-up final for its owner.
void end_made_up(const str& key, int code, const str& reason) {
  std::unique_ptr<pending_packet> p = take(key);
  if (!p) return;
  if (p->request.method == m_discover) {
    transaction_hooks.finish_trusted_address(p->request.trunk_name);
    return;
  }
  if (p->request.method == m_ack) return;
  sip_packet with_via = p->request;
  with_via.vias.insert(with_via.vias.begin(),
                       str("SIP/2.0/UDP {x-pre-adr};branch=") + p->branch);
  sip_packet response(code, reason, with_via);
  response.made_up = true;
  response.call_port_index = p->request.call_port_index;
  response.trunk_name = p->request.trunk_name;
  if (p->request.method == m_invite) {
    auto d = dialog_cseqs.find(p->request.call_id);
    if (d != dialog_cseqs.end() && d->second.invite_cseq == p->request.cseq)
      d->second.invite_final = code;
  }
  p.reset();
  transaction_hooks.deliver(response);
}

// The whole list failed or fell silent: the made-up final that says so.
void end_exhausted(pending_packet* p) {
  if (p->transport_failures >= p->attempts)
    end_made_up(p->key, sip_service_unavailable, c_service_unavailable);
  else
    end_made_up(p->key, sip_request_timeout, c_request_timeout);
}

// Moves the transaction to a new key (its branch changed).
pending_packet* rekey(pending_packet* p, const str& branch) {
  str old = p->key;
  std::unique_ptr<pending_packet> owned = take(old);
  owned->branch = branch;
  owned->key = transaction_key(owned->request.method, branch);
  pending_packet* raw = owned.get();
  pending_packets[raw->key] = std::move(owned);
  if (raw->timeout_job.is_armed()) {
    // The job keeps its due time; only its argument changes.
    int64_t left = raw->timeout_job.remaining_ms();
    raw->timeout_job.set(sip_thread_queue, ms_to_rtimestamp(left),
                         callback(on_timeout, raw->key));
  }
  return raw;
}

void transmit_current(pending_packet* p);

// The current destination failed; tries the next one or ends.
void next_destination(pending_packet* p, bool transport_failure) {
  p->retransmit_job.clear();
  p->failover_job.clear();
  if (p->current >= 0) {
    dirty_hosts_add(p->destinations[p->current]);
    if (transport_failure) p->transport_failures++;
  }
  if (p->current + 1 >= int(p->destinations.size())) {
    if (transport_failure) {
      end_exhausted(p);
      return;
    }
    // Silent last destination: it keeps its re-sends until the time-out.
    return;
  }
  p->current++;
  p = rekey(p, new_via_branch());
  transmit_current(p);
}

void record_invite(pending_packet* p) {
  if (p->request.method != m_invite) return;
  dialog_cseq& e = dialog_cseqs_entry(p->request.call_id);
  if (e.invite_cseq != p->request.cseq) return;
  e.invite_branch = p->branch;
  const sip_destination& d = p->destinations[p->current];
  e.invite_transport = d.transport;
  e.invite_destination = d.address;
  e.invite_socket = p->request.local_socket;
}

void transmit_current(pending_packet* p) {
  const sip_destination d = p->destinations[p->current];
  p->attempts++;
  p->responded = false;
  p->interval_ms = 0;
  p->wire = wire_text(p->request, p->branch, d);
  record_invite(p);
  if (!send_to(p->request.local_socket, d, p->wire)) {
    next_destination(p, true);
    return;
  }
  p->last_send = rtimestamp::now();
  if (p->request.method == m_ack) {
    take(p->key);
    return;
  }
  bool invite = p->request.method == m_invite;
  if (d.transport == transport_udp) {
    p->interval_ms = next_request_interval_ms(0, invite, p->provisional);
    p->retransmit_job.set(sip_thread_queue, ms_to_rtimestamp(p->interval_ms),
                          callback(on_retransmit, p->key));
    if (p->current + 1 < int(p->destinations.size()))
      p->failover_job.set(sip_thread_queue, ms_to_rtimestamp(failover_ms),
                          callback(on_failover, p->key));
  }
}

void on_retransmit(const str& key) {
  pending_packet* p = find_pending(key);
  if (!p || p->completed || !is_udp(*p)) return;
  const sip_destination d = p->destinations[p->current];
  if (!send_to(p->request.local_socket, d, p->wire)) {
    next_destination(p, true);
    return;
  }
  p->last_send = rtimestamp::now();
  int64_t next = next_request_interval_ms(
      p->interval_ms, p->request.method == m_invite, p->provisional);
  if (next <= 0) return;
  p->interval_ms = next;
  p->retransmit_job.set(sip_thread_queue, ms_to_rtimestamp(next),
                        callback(on_retransmit, key));
}

void on_forget(const str& key) { take(key); }

void on_timeout(const str& key) {
  pending_packet* p = find_pending(key);
  if (!p) return;
  if (p->completed) {
    take(key);
    return;
  }
  if (p->current < 0 || p->attempts == 0)
    end_made_up(key, sip_service_unavailable, c_service_unavailable);
  else
    end_made_up(key, sip_request_timeout, c_request_timeout);
}

void on_failover(const str& key) {
  pending_packet* p = find_pending(key);
  if (!p || p->completed || p->responded) return;
  next_destination(p, false);
}

void resolve(pending_packet* p) {
  if (is_loopback_request(p->request)) {
    sip_destination d;
    if (loopback_destination(d)) p->destinations.assign(1, d);
    begin_sending(p);
    return;
  }
  uri hop = request_next_hop(p->request);
  resolution r = resolve_destinations(hop, transaction_dns, system_ipv6);
  bool waiting = false;
  for (const auto& m : r.missing) {
    str asked = str(m.second, 0) + " " + m.first;
    bool known = false;
    for (const str& q : p->requested)
      if (q == asked) known = true;
    waiting = true;
    if (known) continue;
    p->requested.push_back(asked);
    str key = p->key;
    transaction_dns->request(m.first, m.second, callback(on_resolved, key));
    // The completion may have run at once and ended the transaction.
    p = find_pending(key);
    if (!p) return;
  }
  if (waiting) return;
  p->destinations = r.destinations;
  begin_sending(p);
}

void on_resolved(const str& key) {
  pending_packet* p = find_pending(key);
  if (!p || p->current >= 0) return;
  resolve(p);
}

void begin_sending(pending_packet* p) {
  if (p->request.method == m_discover) {
    std::unique_ptr<pending_packet> owned = take(p->key);
    for (const sip_destination& d : owned->destinations)
      transaction_hooks.add_to_trusted(owned->request.trunk_name, d.transport,
                                       d.address);
    transaction_hooks.finish_trusted_address(owned->request.trunk_name);
    return;
  }
  p->destinations = skip_dirty_hosts(p->destinations);
  if (p->destinations.empty()) {
    end_made_up(p->key, sip_service_unavailable, c_service_unavailable);
    return;
  }
  p->current = 0;
  transmit_current(p);
}

// Starts a transaction for a request whose CSeq number is already set.
void start_transaction(const sip_packet& request, int challenges_answered) {
  auto owned = std::make_unique<pending_packet>();
  pending_packet* p = owned.get();
  p->request = request;
  p->challenges_answered = challenges_answered;
  p->started = rtimestamp::now();
  const dialog_cseq* e = nullptr;
  auto it = dialog_cseqs.find(request.call_id);
  if (it != dialog_cseqs.end()) e = &it->second;
  bool with_invite = e && e->has_invite && !e->invite_branch.empty() &&
                     e->invite_cseq == request.cseq &&
                     !e->invite_destination.address.empty();
  bool follows_invite =
      with_invite && (request.method == m_cancel ||
                      (request.method == m_ack && e->invite_final >= 300));
  p->branch = follows_invite ? e->invite_branch : new_via_branch();
  p->key = transaction_key(request.method, p->branch);
  int64_t limit =
      request.request_timeout > 0 ? request.request_timeout : timer_64t1_ms;
  str key = p->key;
  pending_packets[key] = std::move(owned);
  p->timeout_job.set(sip_thread_queue, ms_to_rtimestamp(limit),
                     callback(on_timeout, key));
  if (follows_invite) {
    sip_destination d;
    d.transport = e->invite_transport;
    d.address = e->invite_destination;
    if (p->request.local_socket.empty())
      p->request.local_socket = e->invite_socket;
    p->destinations.push_back(d);
    p->current = 0;
    transmit_current(p);
    return;
  }
  if (!transaction_dns && !is_loopback_request(p->request)) {
    resolution r = resolve_destinations(request_next_hop(p->request), nullptr,
                                        system_ipv6);
    p->destinations = r.destinations;
    begin_sending(p);
    return;
  }
  resolve(p);
}

// Sends the ACK of a non-2xx final straight to where the INVITE went.
void send_challenge_ack(const pending_packet& p, const sip_packet& response) {
  if (p.current < 0) return;
  sip_packet ack(m_ack, p.request.from, response.to, p.request.call_id, m_ack);
  ack.request_uri = p.request.request_uri;
  ack.cseq = p.request.cseq;
  ack.routes = p.request.routes;
  ack.max_forwards = p.request.max_forwards;
  ack.local_socket = p.request.local_socket;
  ack.public_address = p.request.public_address;
  const sip_destination& d = p.destinations[p.current];
  send_to(p.request.local_socket, d, wire_text(ack, p.branch, d));
}

}  // namespace

transaction_links default_transaction_links() {
  return transaction_links{socket_send,     sip_local_address,
                           travel_backward, add_challenge_answer,
                           no_trusted,      no_finish};
}

transaction_links transaction_hooks = default_transaction_links();

str new_via_branch() {
  return str("z9hG4bK") + secret_random_alnum(branch_random_length);
}

str via_branch(const str& via) {
  str b = param_value(via, c_branch, ';');
  return b;
}

void send_request_packet(const sip_packet& request) {
  sip_packet r = request;
  r.cseq = dialog_cseqs_number(r.call_id, r.method, r.cseq);
  start_transaction(r, 0);
}

bool message_repetition(sip_packet& response) {
  if (response.request || response.vias.empty()) return false;
  str key = transaction_key(response.cseq_method, via_branch(response.vias[0]));
  pending_packet* p = find_pending(key);
  if (!p || p->request.cseq != response.cseq) return false;
  if (p->completed) return true;
  p->responded = true;
  p->failover_job.clear();
  bool invite = p->request.method == m_invite;
  if (response.code < 200) {
    p->provisional = true;
    if (invite) {
      // No time-out once it rings; an INVITE that never ends is forgotten
      // without a word after ringing_memory_ms since its last provisional.
      p->retransmit_job.clear();
      p->timeout_job.set(sip_thread_queue, ms_to_rtimestamp(ringing_memory_ms),
                         callback(on_forget, key));
    }
    return false;
  }
  bool challenge = (response.code == sip_unauthorized ||
                    response.code == sip_proxy_authentication_required) &&
                   (response.has_header(c_www_authenticate) ||
                    response.has_header(c_proxy_authenticate));
  if (challenge && !p->request.auth_username.empty() &&
      p->challenges_answered == 0) {
    if (log_enabled(log_sip, 8))
      log_write(log_sip, 8,
                str::format("Answer challenge with username %s",
                            &p->request.auth_username),
                str::null);
    sip_packet copy = p->request;
    copy.remove_header(c_authorization);
    copy.remove_header(c_proxy_authorization);
    p->challenges_answered++;
    std::vector<str> www =
        response.get_header_values(c_www_authenticate, str::null, false);
    std::vector<str> proxy =
        response.get_header_values(c_proxy_authenticate, str::null, false);
    if (transaction_hooks.answer_challenge(
            copy, www, proxy, p->request.auth_username,
            p->request.auth_password, p->request.call_port_index)) {
      std::unique_ptr<pending_packet> owned = take(key);
      if (invite) send_challenge_ack(*owned, response);
      copy.cseq = dialog_cseqs_number(copy.call_id, copy.method, copy.cseq);
      int answered = owned->challenges_answered;
      owned.reset();
      start_transaction(copy, answered);
      return true;
    }
  }
  if (invite) {
    auto d = dialog_cseqs.find(p->request.call_id);
    if (d != dialog_cseqs.end() && d->second.invite_cseq == p->request.cseq)
      d->second.invite_final = response.code;
    take(key);
    return false;
  }
  if (is_udp(*p)) {
    p->completed = true;
    p->retransmit_job.clear();
    p->timeout_job.set(sip_thread_queue, ms_to_rtimestamp(timer_t4_ms),
                       callback(on_timeout, key));
  } else {
    take(key);
  }
  return false;
}

void transaction_transport_error(const sip_destination& destination) {
  std::vector<str> keys;
  for (auto& [key, p] : pending_packets)
    if (!p->completed && p->current >= 0 &&
        p->destinations[p->current] == destination)
      keys.push_back(key);
  for (const str& key : keys) {
    pending_packet* p = find_pending(key);
    if (p && !p->completed) next_destination(p, true);
  }
}

void transaction_unreachable(const sip_destination& destination,
                             const str& branch) {
  rtimestamp oldest =
      rtimestamp::now() - ms_to_rtimestamp(unreachable_window_ms);
  std::vector<str> keys;
  for (auto& [key, p] : pending_packets) {
    if (p->completed || p->responded || p->current < 0 ||
        !(p->destinations[p->current] == destination))
      continue;
    if (branch.empty() ? p->last_send < oldest : p->branch != branch) continue;
    keys.push_back(key);
  }
  for (const str& key : keys) {
    pending_packet* p = find_pending(key);
    if (p && !p->completed) next_destination(p, true);
  }
}

str pending_packets_status_list() {
  str out;
  rtimestamp now = rtimestamp::now();
  for (auto& [key, p] : pending_packets) {
    str where = p->current >= 0 ? destination_text(p->destinations[p->current])
                                : str("-");
    const char* state = p->completed     ? "completed"
                        : p->provisional ? "proceeding"
                        : p->current < 0 ? "resolving"
                                         : "trying";
    int age_s = int((now.value - p->started.value) / 1000000000);
    out += str::format("%s %s %s %S %d s\n", &p->request.method,
                       &p->request.call_id, &where, state, age_s);
  }
  return out;
}
