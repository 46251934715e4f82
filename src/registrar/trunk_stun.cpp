/*
 * Learns a trunk's public address by STUN before proxy discovery, and later sends the keep-alives
 * of its connection. start_stun works from the DNS cache alone: a missing answer puts the trunk in
 * stage 1 and starts a query, whose completion runs start_stun again from the top. Once the
 * server's address is known, send_stun_request sends the request, arms the resend job and enters
 * stage 2. A mapped address, used-up resends and a failed address lookup lead on to
 * discover_proxy. Jobs and completions carry the trunk's name, not a pointer, and look the trunk
 * up again when they run.
 */
#include "registrar/trunk_stun.h"

#include "foundation/host_network.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/run_locks.h"
#include "foundation/timeout.h"
#include "registrar/trunk.h"
#include "sip/sip_packet.h"
#include "sip/transport_name.h"
#include "sip/uri.h"
#include "transport/dns_message.h"
#include "transport/dns_resolver.h"
#include "transport/hostport.h"
#include "transport/sip_ports.h"
#include "transport/stun_message.h"

namespace {

const str srv_prefix("_stun._udp.");
// The transaction id is bytes 4 to 19 of a STUN message, after the type and the length, so a
// datagram under 20 bytes cannot carry one.
constexpr int stun_id_offset = 4;
constexpr int stun_id_length = 16;

bool cache_lookup(const str& name, int type, str& result) {
  return dns_services.lookup(name, type, result);
}
str cache_follow(const str& name) { return dns_services.follow_cname(name); }
void dns_request(const str& name, int type, const callback& completion) {
  dns_services.request(name, type, completion);
}
str udp_port_for(const ip_port& destination) {
  return sip_udp_port_for_family(destination);
}

ip_port destination_of(const str& address, const str& port_text) {
  ip_port d;
  d.address = ip_from_text(address);
  d.port = port_text.to_int();
  // A port outside 1 to 65535 gives the default, so "70000" ends as 3478.
  if (d.port <= 0 || d.port > 65535) d.port = trunk_stun_port;
  return d;
}

// Looks the name up (after its cached CNAMEs); when the cache has nothing,
// starts a query whose completion runs the stage again and returns false.
bool cached(trunk& t, const str& name, int type, str& answer) {
  // The lookup and the query both use the name at the end of the CNAME chain, so the next run
  // finds the answer under the name it was asked for.
  str final_name = trunk_network.follow_cname(name);
  if (trunk_network.lookup(final_name, type, answer)) return true;
  // send_stun_callback ignores a trunk that is not in stage 1, so the stage is set before the
  // query goes out.
  t.stage = 1;
  trunk_network.request(final_name, type, callback(send_stun_callback, t.name));
  return false;
}

// The SRV step; true when it sent the request or waits for a query.
bool try_srv_record(trunk& t) {
  str answer;
  // True means that start_stun must stop here, because the completion will start it again. An
  // empty cached answer is different: it gives false, and start_stun goes on with the address of
  // the server name itself.
  if (!cached(t, srv_prefix + t.stun_server, dns_type_srv, answer)) return true;
  if (answer.empty()) return false;
  std::vector<str> records = srv_sort_records(answer);
  if (records.empty()) return false;
  const str blanks(" ");
  // Words count from 0: a record "10 5 3479 host" gives port 3479 and target "host".
  str port_text = records[0].word(2, blanks);
  str target = records[0].word(3, blanks);
  if (!is_host_name(target)) {
    t.send_stun_request(destination_of(target, port_text));
    return true;
  }
  str address;
  // When this query completes, start_stun begins anew, finds the SRV answer in the cache and comes
  // back to this lookup.
  if (!cached(t, target, dns_type_a, address)) return true;
  address = address.line(0);
  if (address.empty() || is_host_name(address)) return false;
  t.send_stun_request(destination_of(address, port_text));
  return true;
}

str binding_request_bytes() {
  return stun_message(stun_binding_request, str::null).to_bytes();
}

}  // namespace

trunk_network_links default_trunk_network_links() {
  return trunk_network_links{cache_lookup, cache_follow, dns_request,
                             sip_socket_send, udp_port_for};
}
trunk_network_links trunk_network = default_trunk_network_links();

void trunk::start_stun() {
  str host = hostport_host(stun_server);
  str port_text = hostport_port(stun_server);
  // SRV is tried only for a name without a port, since an explicit port leaves nothing for the
  // record to choose.
  if (is_host_name(stun_server) && port_text.empty() && try_srv_record(*this))
    return;
  if (!is_host_name(host)) {
    send_stun_request(destination_of(host, port_text));
    return;
  }
  str address;
  if (!cached(*this, host, dns_type_a, address)) return;
  address = address.line(0);
  if (address.empty() || is_host_name(address)) {
    if (log_enabled(log_trunk, 4))
      log_write(log_trunk, 4, str("Could not send STUN request"), str::null);
    // The trunk goes on without a newly learned public address rather than waiting for a server
    // that has none.
    discover_proxy();
    return;
  }
  send_stun_request(destination_of(address, port_text));
}

void trunk::send_stun_request(const ip_port& destination) {
  // The bytes are kept because resend_stun repeats them unchanged and trunk_stun_hook compares
  // their id: an answer to any of the sends matches.
  stun_request = binding_request_bytes();
  if (local_socket.empty())
    local_socket = trunk_network.udp_port_for(destination);
  stun_address = destination;
  trunk_network.send(local_socket, destination, stun_request);
  // Counts resends only, not the first send.
  stun_tries = 0;
  stun_job.set(sip_thread_queue, rtimestamp::from_s(trunk_stun_resend_s),
               callback(resend_stun, name));
  stage = 2;
}

void send_stun_callback(const str& name) {
  assert_locked(srv_run_mutex, "send_stun_callback");
  trunk* t = find_srv_trunk(name);
  // A completion that comes after the request has left finds stage 2 and must not start a second
  // round.
  if (t && t->stage == 1) t->start_stun();
}

void resend_stun(const str& name) {
  assert_locked(srv_run_mutex, "resend_stun");
  trunk* t = find_srv_trunk(name);
  if (!t) return;
  // With a limit of 5, the request leaves six times: at once and after 1, 2, 3, 4 and 5 seconds.
  // The run at 6 seconds gives up.
  if (t->stun_tries >= trunk_stun_most_resends) {
    if (log_enabled(log_trunk, 4)) {
      str where = ip_port_to_text(t->stun_address);
      log_write(log_trunk, 4,
                str::format("No answer from STUN server %s", &where),
                str::null);
    }
    t->discover_proxy();
    return;
  }
  trunk_network.send(t->local_socket, t->stun_address, t->stun_request);
  ++t->stun_tries;
  t->stun_job.set(sip_thread_queue, rtimestamp::from_s(trunk_stun_resend_s),
                  callback(resend_stun, name));
}

void receive_stun_on_sip_port(trunk& t, const str& datagram) {
  stun_message answer(datagram);
  // Any other message type leaves the resend job armed, so the trunk keeps asking until its tries
  // are used up.
  if (!answer.valid || answer.type != stun_binding_response) return;
  ip_port mapped;
  if (!stun_decode_address(answer.attribute(stun_attr_mapped_address),
                           mapped) ||
      mapped.address.empty())
    return;
  t.public_address = mapped;
  // The job is cleared before discovery starts; left armed, it could resend and later start
  // discovery a second time.
  t.stun_job.clear();
  t.discover_proxy();
}

bool trunk_stun_hook(const str& datagram, const ip_port&) {
  if (datagram.length() < stun_id_offset + stun_id_length) return false;
  str id = datagram.substr(stun_id_offset, stun_id_length);
  // The names first: discover_proxy may send, and nothing here may hold a
  // position in srvtrunks across it.
  std::vector<str> takers;
  for (auto& [name, t] : srvtrunks)
    if (t.stun_request.length() >= stun_id_offset + stun_id_length &&
        t.stun_request.substr(stun_id_offset, stun_id_length) == id)
      takers.push_back(name);
  for (const str& name : takers) {
    trunk* t = find_srv_trunk(name);
    if (t) receive_stun_on_sip_port(*t, datagram);
  }
  // The id alone decides: the datagram counts as taken even when receive_stun_on_sip_port found no
  // usable address in it.
  return !takers.empty();
}

void trunk::check_firewall_option(const sip_packet& response) {
  // The option is applied once, so later responses do not overwrite a mode and interval that
  // choose_keepalive has set since.
  if (firewall_option) return;
  for (const str& value :
       response.get_header_values(str("Supported"), str("k"), true)) {
    for (int w = 0;; ++w) {
      str word = value.word(w, str(" \t"));
      if (word.empty()) break;
      word = trim(word.field(0, ','), str(" \t\r\n"));
      if (word == trunk_firewall_option_tag) {
        firewall_option = true;
        keepalive_mode = trunk_keepalive_crlf;
        keepalive_interval = trunk_keepalive_firewall_s;
        break;
      }
    }
  }
}

// The "keepalive" parameter of the proxy URI wins over values set earlier, those of the firewall
// option included. Without it, a nonzero interval stays, a stream with interval 0 gets CRLF every
// 30 seconds, and a datagram flow with interval 0 gets no job. For example, "keepalive=stun"
// without an interval gives 20 seconds over UDP and 60 over TCP.
void trunk::choose_keepalive() {
  uri proxy(outbound_proxy);
  str kind = outbound_proxy.empty() ? str() : proxy.param(str("keepalive"));
  bool stream =
      flow_transport == transport_tcp || flow_transport == transport_tls;
  if (kind.equals_nocase("stun") || kind.equals_nocase("crlf")) {
    keepalive_mode = kind.equals_nocase("stun") ? trunk_keepalive_stun
                                                : trunk_keepalive_crlf;
    keepalive_interval = proxy.param(str("interval")).to_int();
    if (keepalive_interval <= 0)
      keepalive_interval =
          stream ? trunk_keepalive_stream_s : trunk_keepalive_datagram_s;
  } else if (keepalive_interval == 0 && stream) {
    keepalive_mode = trunk_keepalive_crlf;
    keepalive_interval = trunk_keepalive_stream_default_s;
  }
  // An armed job is left as it is, so repeated calls do not push the next keep-alive back; a new
  // interval counts from the next arming in send_keep_alive.
  if (keepalive_interval > 0 && keepalive_mode != trunk_keepalive_none &&
      !keepalive_job.is_armed())
    keepalive_job.set(sip_thread_queue, rtimestamp::from_s(keepalive_interval),
                      callback(send_keep_alive, name));
}

void send_keep_alive(const str& name) {
  assert_locked(srv_run_mutex, "send_keep_alive");
  trunk* t = find_srv_trunk(name);
  if (!t) return;
  if (t->local_socket.empty()) {
    if (log_enabled(log_sip, 7))
      log_write(log_sip, 7,
                str::format("Cannot send keep alive on trunk %s because "
                            "socket is not clear",
                            &t->trunk_name),
                str::null);
  } else {
    str bytes;
    // This request is not stored in stun_request, which keeps the id that trunk_stun_hook
    // compares.
    if (t->keepalive_mode == trunk_keepalive_stun)
      bytes = binding_request_bytes();
    else if (t->keepalive_mode == trunk_keepalive_crlf)
      bytes = str("\r\n");
    else
      bytes = str((unsigned char)0, 4);
    trunk_network.send(t->local_socket, t->flow_address, bytes);
  }
  // Mode and interval are read afresh on each run, also after a run without a socket; interval 0
  // or mode none ends the chain.
  if (t->keepalive_interval > 0 && t->keepalive_mode != trunk_keepalive_none)
    t->keepalive_job.set(sip_thread_queue,
                         rtimestamp::from_s(t->keepalive_interval),
                         callback(send_keep_alive, name));
}
