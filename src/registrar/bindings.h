// Registration bindings of the server core: one reg_in for every REGISTER or
// SUBSCRIBE dialog a device opened, owned by reg_ins under its Call-ID and
// indexed by source address in ipadr2regs. They live only in memory; the
// application learns of them through the registration messages of the bus.
//
// Everything here runs under srv_run_mutex unless a function says it takes
// the lock itself (the three that the application half calls).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "foundation/clock.h"
#include "foundation/ip_port.h"
#include "foundation/str.h"
#include "foundation/timeout.h"
#include "registrar/digest.h"
#include "sip/name_addr.h"
#include "sip/sip_packet.h"

// Expiry of a binding that no 200 has granted yet, in seconds.
constexpr int32_t binding_initial_expires = 20;
// Requests kept in each waiting list of a binding; the oldest goes first.
constexpr int binding_waiting_limit = 10;
// Members of the key of the last request passed to the application.
constexpr int binding_request_key_size = 11;
// Bindings that no request has passed the authentication test of yet are
// kept to at most this many: a new one beyond it removes the oldest, so a
// flood of REGISTERs without credentials holds bounded memory.
constexpr size_t unproven_binding_limit = 8192;

class reg_in {
 public:
  // Where requests to the device go: for a REGISTER the Contact of the
  // latest request; for a SUBSCRIBE its Record-Routes, then its Contact.
  std::vector<name_addr> route_set;
  ip_port source;         // of the latest request
  int transport = 0;      // 1 udp, 2 tcp, 3 tls; 0 before the first request
  str local_socket;       // key of the socket the latest request came in on
  bool flow = false;      // send to source over transport, not to the Contact
  bool outbound = false;  // Supported "outbound" seen once; never cleared
  bool answered = false;  // a 200 has been sent
  name_addr from;         // of the first request
  // Of the first request, with its tag; a subscription's is that of the
  // 2xx that accepted it, which its NOTIFYs carry as their From.
  name_addr to;
  str call_id;       // the key in reg_ins
  str event;         // SUBSCRIBE: package, lower case; REGISTER: empty
  str event_params;  // SUBSCRIBE: the Event text after its first ";"
  str user_agent;    // latest non-empty User-Agent
  str instance;      // +sip.instance of the latest accepted REGISTER
  // The profile of the audio line of the last SDP (offer or answer) that
  // a call port received from the device; empty before one. The core's own
  // offers to the device follow it (RTP/SAVP over TLS).
  str sdp_profile;
  bool policy_known = false;  // SetRegisterPolicy arrived
  bool policy_asked = false;  // GetRegisterPolicy sent (once)
  bool found = false;         // the target account exists
  // Trusted, Realm, Username and Password of the policy (the password also
  // from SetPassword) and the nonces issued to this binding.
  digest_credentials auth;
  int32_t reauth_countdown = 0;  // accepted requests before the next check
  bool send_date = false;        // the next 200 carries Date
  std::deque<sip_packet> policy_waiting;      // for SetRegisterPolicy
  std::deque<sip_packet> response_waiting;    // for RegisterResponse
  int32_t expires = binding_initial_expires;  // granted, in seconds
  // remove_registration(call_id) on sip_thread_queue; destroying the
  // binding cancels it.
  timeout removal;
  // SUBSCRIBE: when the Expires of its last 2xx runs out (monotonic clock),
  // the end that its NOTIFYs' Subscription-State counts down to.
  rtimestamp subscription_end;
  // Package -> Call-ID of the NOTIFYs sent for packages other than the
  // binding's own.
  std::map<str, str> notify_call_ids;
  // Key of the last request passed to the application.
  std::array<str, binding_request_key_size> last_request;
  // Non-zero until a request passes the authentication test: the binding's
  // place in the order of such bindings (bind_registration).
  uint64_t unproven_serial = 0;

  // "\r\nr=%d/n=%d/sp=%d/rp=%d/nc=%d": sizes of route_set, the nonces,
  // policy_waiting, response_waiting and notify_call_ids.
  str status_line() const;
  // The Call-ID for NOTIFYs of the package; a missing one is created as 8
  // random characters of [0-9a-z] (getrandom) and "@pbx".
  str notify_call_id(const str& package);
  // Arms (or moves) removal to run remove_registration with call_id after
  // the delay.
  void set_removal(rtimestamp delay);
  // Handles one REGISTER or SUBSCRIBE of the binding (policy, digest test,
  // expiry and NAT rules, the answer); see registrar/register.h.
  void receive_register(sip_packet& request);
  // The application's verdict on the waiting request of that CSeq number:
  // a code up to 299 grants expires and sends 200; 300 or more sends the
  // code and explanation (Retry-After 3600 for 4xx) and removes the binding
  // after 1 s. Asserts srv_run_mutex.
  void register_response(unsigned cseq, int code, const str& explanation,
                         int expires);
  // Sends 200 "Ok" for a request of the binding with the granted expires
  // and arms removal (expires + 15 s, at once for 0). A non-empty require
  // becomes the Require header.
  void send_register_ok(const sip_packet& request, const str& require);
  // Requests to the device (registrar/requests.h): one NOTIFY of the
  // package; one request of the method with the given dialog identifiers,
  // body and extra headers; and the routing and sending of a request built
  // for the binding.
  void send_notify(const str& package, const str& content_type,
                   const str& body);
  void send_message(const str& method, const str& to, const str& from,
                    const str& call_id, const str& content_type,
                    const str& body, const std::map<str, str>& headers);
  void send_request(sip_packet& request);
};

// Call-ID -> binding; owns the bindings.
extern std::map<str, reg_in> reg_ins;
// Orders the pairs of ipadr2regs by address key, then Call-ID; a bare key
// compares with the key of a pair, so equal_range(key) gives one address's
// bindings.
struct address_then_call_id {
  using is_transparent = void;
  bool operator()(const std::pair<str, str>& a,
                  const std::pair<str, str>& b) const {
    if (a.first < b.first) return true;
    if (b.first < a.first) return false;
    return a.second < b.second;
  }
  bool operator()(const std::pair<str, str>& a, const str& key) const {
    return a.first < key;
  }
  bool operator()(const str& key, const std::pair<str, str>& b) const {
    return key < b.first;
  }
};
// Pairs of transport name ":" source (ip_port_to_text) and the Call-ID of a
// binding whose requests come from there; each pair at most once. Adding or
// removing one pair costs the same however many bindings share the address.
extern std::set<std::pair<str, str>, address_then_call_id> ipadr2regs;

// Its keys are made by registration_address_key (transport/dispatch.h).

// Address key, From user part (as written) and Call-ID of each binding in
// ipadr2regs: one address's bindings of one user are one range.
extern std::set<std::tuple<str, str, str>> ipadr_user2regs;
// To URI text (the address of record) and Call-ID of each binding that has
// its To: every binding of one account, wherever it registers from, is one
// range. Entries are added with the To and removed with the binding.
extern std::set<std::pair<str, str>, address_then_call_id> aor2regs;
// Adds the binding's aor2regs entry; its To must be set.
void index_address_of_record(const reg_in& binding);

// The pairs of ipadr2regs whose binding has been answered.
extern std::set<std::pair<str, str>, address_then_call_id> ipadr2answered;
// Adds (present) or removes the binding's entries in ipadr_user2regs and
// ipadr2answered under its current transport, source, From and answered; a
// binding without a transport has none. Whoever changes one of those four
// removes the entries before and adds them after.
void index_binding(const reg_in& binding, bool present);

// The binding of the request's Call-ID, created when missing. A new binding
// (or one that never had a place) takes the request's transport, source and
// call_id and the index entry for address_key; an existing one is left as it
// is: only a request that passed the authentication test moves it
// (move_registration), so a refused request from elsewhere cannot redirect
// the device's requests. A new binding counts as unproven; when
// unproven_binding_limit of them exist, the oldest is removed first.
reg_in& bind_registration(const sip_packet& request, const str& address_key);
// Unproven bindings now.
int unproven_binding_count();
// Moves the binding to the request's transport and source, for a request
// that passed the authentication test or needed none (it is no longer
// unproven). When the place
// changed from an earlier one, logs "Source address for %s has changed from
// %s to %s" (category 6, level 3; Contact, old and new
// "address:port:transport", then the request without its Authorization and
// Proxy-Authorization headers), sends AdminEmail email_address_change for a
// REGISTER and swaps the index entry.
void move_registration(reg_in& binding, const sip_packet& request);
// bind_registration, then reg_in::receive_register: the receive path's
// entry for a REGISTER or SUBSCRIBE with exactly one sip or sips Contact.
void receive_register_request(sip_packet& request, const str& address_key);
// True when the Call-ID names a binding.
bool registration_exists(const str& call_id);
// Transport authentication of a request received over TLS: true when a
// binding listed under its "tls:" source key has been answered and its From
// URI equals the request's P-Preferred-Identity URI (when it has one) or
// its From URI.
bool authenticated_by_transport(const sip_packet& request);

// Removes the binding of the Call-ID: forgets its dialog CSeq counter and
// those of its NOTIFY Call-IDs, sends RegisterExpires, drops its index
// entry and its Call-ID from its TCP or TLS connection, logs "Removing
// registration %s" (category 1, level 8) and erases it. A Call-ID without a
// binding logs "Cannot find registration %s" (category 1, level 4) only.
void remove_registration(const str& call_id);

// Forgets every binding and its index entries at once, without telling the
// application (the core's reset). Destroying a binding cancels its removal
// job.
void clear_bindings();

// Counts for the object report of the application half; each takes
// srv_run_mutex itself.
int reg_ins_size();
int ipadr2regs_size();
// status_line of every binding in Call-ID order; takes srv_run_mutex itself.
str registration_status_list();
