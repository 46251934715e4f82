/*
 * Drives a trunk from its ids through optional STUN and proxy discovery to a REGISTER, and from
 * the response to the next refresh. Discovery collects addresses in trusted_pending, and
 * finish_trusted_address puts them in force and sends the REGISTER if the trunk has an account.
 * The response is matched to its trunk by Call-ID, and its outcome arms refresh_job, which starts
 * again at discovery. Jobs and discovery results carry the trunk's name and look it up again, so a
 * trunk deleted meanwhile is skipped. Callers must hold srv_run_mutex, since all steps change the
 * shared trunk entries.
 */
#include "registrar/trunk_cycle.h"

#include "bus/trunk_messages.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/run_locks.h"
#include "foundation/text_util.h"
#include "registrar/trunk.h"
#include "registrar/trunk_stun.h"
#include "sip/methods.h"
#include "sip/params.h"
#include "sip/sip_packet.h"
#include "sip/status_codes.h"
#include "sip/transport_name.h"
#include "transport/dialog_cseqs.h"
#include "transport/dispatch_hooks.h"
#include "transport/hostport.h"

namespace {

const str anonymous_address("<sip:anonymous@anonymous.invalid>");
const str call_id_suffix("@pbx");
constexpr int call_id_random_length = 8;
const str placeholder_address("{x-pre-adr}");
const str placeholder_port("{x-pre-port}");
const str placeholder_transport("{x-pre-trans}");

// Works on raw address bytes, so it recognises the unspecified address of IPv4 and IPv6 alike. An
// empty address also counts as all zero.
bool all_zero(const str& address) {
  for (int i = 0; i < address.length(); ++i)
    if (address[i] != 0) return false;
  return true;
}

// The asked expiry, worked out once per SetupTrunk (asked_expires 0).
int asked_expiry(trunk& t) {
  // A value raised by a 423 is returned here as well, so it stays in use for later REGISTERs until
  // SetupTrunk sets the field back to 0.
  if (t.asked_expires > 0) return t.asked_expires;
  int value = t.expires.is_number() ? trunk_seconds(t.expires) : 0;
  // A number too large for 32 bits saturates here but wraps in to_int.
  if (value < 1 || value != t.expires.to_int()) {
    value = trunk_default_expires;
    if (!t.expires.empty() && log_enabled(log_trunk, 3))
      log_write(log_trunk, 3,
                str::format("Trunk %s (%s): expires %s is not a number of "
                            "seconds, asking for 3600",
                            &t.name, &t.trunk_name, &t.expires),
                str::null);
  }
  t.asked_expires = value;
  return value;
}

// Builds the Contact URI that the registrar will send calls to. Address and port are chosen
// separately: each is the one STUN found, or a placeholder text while it is unknown.
uri contact_uri(const trunk& t) {
  uri u;
  u.set_scheme(str("sip"));
  str user = t.username;
  if (user.empty() || !user.field(1, '@').empty()) user = t.account;
  u.set_user(user);
  const ip_port& pub = t.public_address;
  if (pub.address.empty() || all_zero(pub.address))
    u.set_host(placeholder_address);
  else
    u.set_host(ip_to_text(pub.address, 0));
  if (pub.port != 0)
    u.set_port(pub.port);
  else
    u.set_port(placeholder_port);
  u.set_param(str("transport"), placeholder_transport);
  // find_trunk reads this parameter back from the Request-URI of incoming requests, and
  // granted_expiry uses it to find this binding among several.
  u.set_param(str("line"), t.line);
  return u;
}

str status_text(const sip_packet& response) {
  return str::format("%d %s", response.code, &response.reason);
}

// The granted expiry of a 2xx: the Contact with the trunk's line, the only
// Contact, or the smallest rule over all of them.
int granted_expiry(const trunk& t, const sip_packet& response) {
  const std::vector<name_addr>& contacts = response.contacts;
  if (contacts.empty()) return 0;
  if (contacts.size() == 1) {
    // The Contact's own expires parameter wins over the Expires header, which counts only when the
    // parameter is absent or empty.
    str e = contacts[0].param(str("expires"));
    return trunk_seconds(e.empty() ? response.expires : e);
  }
  // A registrar may list the bindings of other devices too, and their expiries say nothing about
  // this one. The line parameter picks out the right Contact.
  if (!t.line.empty())
    for (const name_addr& c : contacts)
      if (c.get_uri().param(str("line")) == t.line)
        return trunk_seconds(c.param(str("expires")));
  if (log_enabled(log_sip, 4))
    log_write(log_sip, 4,
              str::format("Registrar returned %d bindings, but line parameter "
                          "has been erased",
                          int(contacts.size())),
              str::null);
  int e = 0;
  for (const name_addr& c : contacts) {
    int v = trunk_seconds(c.param(str("expires")));
    if (e == 0 || v < e) e = v;
  }
  return e;
}

void arm_refresh(trunk& t, int seconds) {
  t.refresh_job.set(sip_thread_queue, rtimestamp::from_s(seconds),
                    callback(trunk::refresh_procedure, t.name));
}

// A 423 whose Min-Expires raises the asked expiry within bounds: kept, and
// the next REGISTER goes at once. False for any other Min-Expires (logged).
bool take_min_expires(trunk& t, const sip_packet& response) {
  str text = response.get_header(str("Min-Expires"));
  int asked = asked_expiry(t);
  int value = text.is_number() ? trunk_seconds(text) : 0;
  // The new value must be above the asked one and at most 86400. With 3600 asked, a Min-Expires of
  // 7200 is kept, while 1800 or 90000 is ignored and the asked value stays.
  if (value > asked && value <= trunk_most_min_expires) {
    t.asked_expires = value;
    return true;
  }
  if (log_enabled(log_trunk, 4))
    log_write(log_trunk, 4,
              str::format("Trunk %s (%s): ignoring Min-Expires %s", &t.name,
                          &t.trunk_name, &text),
              str::null);
  return false;
}

void registration_failed(trunk& t, const sip_packet& response) {
  // take_min_expires changes asked_expires, so it must run only for a 423. The order of the two
  // conditions ensures that.
  bool raised =
      response.code == sip_interval_too_brief && take_min_expires(t, response);
  // Two raises in a row do not both go at once. The first 423 that raises the expiry sets the flag
  // and retries with delay 0; a second one directly after finds the flag set, clears it and waits
  // 60 seconds. The raised expiry is kept in both cases.
  bool again_now = raised && !t.min_expires_again;
  t.min_expires_again = again_now;
  if (log_enabled(log_trunk, 5))
    log_write(log_trunk, 5,
              str::format("Registration on trunk %s (%s) failed. Retry in 60 "
                          "seconds",
                          &t.name, &t.trunk_name),
              str::null);
  soap_trunk_status(t.name, status_text(response), trunk_minor_failed);
  // Keep-alives and STUN resends stop while the trunk is not registered; the refresh job armed
  // below carries the cycle on.
  t.keepalive_job.clear();
  t.stun_job.clear();
  arm_refresh(t, again_now ? 0 : trunk_retry_s);
}

void registration_succeeded(trunk& t, const sip_packet& response) {
  t.min_expires_again = false;
  int e = granted_expiry(t, response);
  int asked = asked_expiry(t);
  // A registrar may grant more than was asked, but the refresh is never planned on more than the
  // asked expiry.
  if (e > asked) e = asked;
  // No usable expiry was granted, so there is nothing to halve. The trunk tries again after 60
  // seconds, and choose_keepalive is not reached.
  if (e < 1) {
    soap_trunk_status(t.name, status_text(response), trunk_minor_no_refresh);
    arm_refresh(t, trunk_retry_s);
    return;
  }
  // Refreshing at half the expiry leaves time for another try before the binding runs out: 3600
  // granted gives 1800.
  int period = e / 2;
  // Without STUN and with no keep-alive mode in force, the REGISTER itself is sent at the
  // keep-alive interval. With 3600 granted and an interval of 30, the period is 30 instead of
  // 1800. The mode tested is the one from before choose_keepalive runs below.
  if (t.stun_server.empty() && t.keepalive_interval > 0 &&
      t.keepalive_mode == 0 && t.keepalive_interval < period)
    period = t.keepalive_interval;
  // A granted expiry of 1 halves to 0, which would refresh without any pause.
  if (period < 1) period = 1;
  soap_trunk_status(t.name, status_text(response),
                    str::format("Refresh interval %d seconds", period));
  arm_refresh(t, period);
  t.choose_keepalive();
}

}  // namespace

// Parses strictly from end to end: " +60 " gives 60, while "60s", "6 0" and an empty text give 0.
// Callers therefore can't tell a bad text from a real zero, and treat both as no usable time.
int trunk_seconds(const str& text) {
  int i = 0, n = text.length();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i >= n || text[i] < '0' || text[i] > '9') return 0;
  long long v = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') {
    // Once past INT_MAX the value stops growing, so a long run of digits can't overflow the 64-bit
    // number. The digits are still consumed, so that the check for trailing text works.
    if (v <= INT_MAX) v = v * 10 + (text[i] - '0');
    ++i;
  }
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i != n) return 0;
  if (v > INT_MAX) return negative ? INT_MIN : INT_MAX;
  return negative ? int(-v) : int(v);
}

void trunk::make_ids() {
  // The Call-ID marks the work as done. A new one on each cycle would leave old index entries
  // behind, and responses to earlier REGISTERs would no longer match this trunk's current id.
  if (!call_id.empty()) return;
  call_id = secret_random_alnum(call_id_random_length) + call_id_suffix;
  line = trunk_line_id(name);
  index_hash[line] = name;
  index_callid[call_id] = name;
  dialog_cseqs_set(call_id);
}

void trunk::start() {
  make_ids();
  // The mask keeps 31 bits, so the number is never negative and the tag never starts with a minus
  // sign.
  if (from_tag.empty()) from_tag = str(int(secret_random32() & 0x7fffffff), 1);
  public_address.clear();
  if (!stun_server.empty())
    start_stun();
  else
    discover_proxy();
}

void trunk::discover_proxy() {
  // Needed here as well as in start, because a trunk without an account comes straight to this
  // method and the DISCOVER needs a Call-ID.
  make_ids();
  // Leftovers of an earlier discovery must not mix with the new result. The set in force, trusted,
  // stays usable until finish_trusted_address replaces it.
  trusted_pending.clear();
  if (outbound_proxy.empty()) {
    finish_trusted_address(name);
    return;
  }
  name_addr anonymous(anonymous_address);
  sip_packet request(m_discover, anonymous, anonymous, call_id, m_discover);
  request.outbound_proxy = outbound_proxy;
  uri target;
  target.set_scheme(str("sip"));
  target.set_host(hostport_host(registrar));
  target.set_port(hostport_port(registrar));
  request.request_uri = target;
  request.trunk_name = name;
  // Set before the packet is handed over, so that a discovery finishing inside the call would not
  // have the stage 4 of its REGISTER overwritten.
  stage = 3;
  dispatch_hooks.send_packet(request);
}

void add_to_trusted(const str& name, int transport, const ip_port& address) {
  assert_locked(srv_run_mutex, "add_to_trusted");
  trunk* t = find_srv_trunk(name);
  if (!t) return;
  // Goes to the pending set only, so identification doesn't see a half-finished discovery. The set
  // drops an address that is reported twice.
  t->trusted_pending.insert(transport_ip_port_to_text(transport, address));
}

void finish_trusted_address(const str& name) {
  assert_locked(srv_run_mutex, "finish_trusted_address");
  trunk* t = find_srv_trunk(name);
  if (!t) return;
  // The learnt connection holds across a discovery that finds the same
  // proxy: its keep-alives go on without a gap.
  bool same_proxy = t->trusted_pending == t->trusted;
  t->set_trusted(t->trusted_pending);
  if (t->flow_transport != 0 && !same_proxy) {
    t->flow_transport = 0;
    t->flow_address.clear();
    t->local_socket.clear();
  }
  str list;
  for (const str& entry : t->trusted) {
    list += ' ';
    list += entry;
  }
  int level = t->account.empty() ? 5 : 8;
  if (!list.empty() && log_enabled(log_trunk, level))
    log_write(log_trunk, level,
              str::format("Trunk %s (%s) has outbound proxy%s", &t->name,
                          &t->trunk_name, &list),
              str::null);
  // A trunk without an account ends its cycle here: it only needed the proxy's addresses for
  // identification.
  if (!t->account.empty()) t->send_register();
}

name_addr trunk::address_of_record() const {
  uri u;
  u.set_scheme(str("sip"));
  u.set_user(account);
  u.set_host(hostport_host(registrar));
  u.set_port(hostport_port(registrar));
  name_addr aor(u);
  aor.set_display_name(display_name);
  return aor;
}

// Builds the whole REGISTER anew from the current configuration, so changes made by SetupTrunk
// take effect with the next one. The From tag must exist already; start makes it.
void trunk::send_register() {
  name_addr to(address_of_record().to_string());
  // From is taken from To before the tag is set, so To stays without a tag.
  name_addr from(to.to_string());
  from.set_tag(from_tag);
  register_request = sip_packet(m_register, from, to, call_id, m_register);
  sip_packet& r = register_request;
  r.append_header(str("User-Agent"), core_user_agent());
  name_addr contact{contact_uri(*this)};
  if (sip_instance && !uuid.empty())
    contact.set_param(str("+sip.instance"),
                      sip_quote(str("<") + uuid + str(">")));
  r.contacts.push_back(contact);
  r.expires = str(asked_expiry(*this), 1);
  if (!proxy_require.empty())
    r.append_header(str("Proxy-Require"), proxy_require);
  if (firewall_option)
    r.append_header(str("Proxy-Require"), trunk_firewall_option_tag);
  r.outbound_proxy = outbound_proxy;
  uri target;
  target.set_scheme(str("sip"));
  target.set_host(to_lower(to.get_uri().host()));
  target.set_port(to.get_uri().port());
  r.request_uri = target;
  r.trunk_name = name;
  r.public_address = public_address;
  r.auth_username = username;
  r.auth_password = password;
  // After an earlier challenge the stored digest state lets this REGISTER carry its credentials at
  // once. The digest is worked out over the same URI text that goes into request_uri. If no value
  // results, the REGISTER goes without the header.
  if (!digest.header.empty()) {
    str v = digest_authorization(digest, m_register, target.to_string());
    if (!v.empty()) r.append_header(digest.header, v);
  }
  stage = 4;
  // The hook gets a copy, so whatever it does to the packet leaves register_request as built.
  sip_packet copy = r;
  dispatch_hooks.send_packet(copy);
}

// Updates what the trunk knows about its connection and digest before it settles the outcome.
// Provisional responses are ignored, so only a final one arms the next refresh.
void trunk::register_response(sip_packet& response) {
  if (response.code < sip_first_final) return;
  bool failed = response.code >= sip_first_unsuccessful;
  if (failed) {
    // After a failure the learned connection is dropped, and the next successful response teaches
    // a new one. The three fields belong together and are cleared as one.
    if (flow_transport != 0) {
      if (log_enabled(log_register, 5))
        log_write(log_register, 5,
                  str::format("Clearing outbound proxy for trunk %s (%s)",
                              &name, &trunk_name),
                  str::null);
      flow_transport = 0;
      flow_address.clear();
      local_socket.clear();
    }
  } else if (flow_transport == 0) {
    flow_transport = response.transport;
    flow_address = response.source;
    local_socket = response.local_socket;
  }
  // Taken on each success, even when the connection is already known, since from_registrar
  // compares the source of incoming requests with it.
  if (!failed) registrar_source = response.source.address;
  check_firewall_option(response);
  str info = response.get_header(str("Authentication-Info"));
  if (!info.empty()) {
    str next = param_value(info, str("nextnonce"), ',');
    // The registrar names the nonce it wants next. Storing it lets send_register answer with it
    // without waiting for a new challenge.
    if (!next.empty()) digest.nonce = next;
  }
  if (failed)
    registration_failed(*this, response);
  else
    registration_succeeded(*this, response);
}

void trunk::refresh_procedure(const str& name) {
  assert_locked(srv_run_mutex, "trunk::refresh_procedure");
  trunk* t = find_srv_trunk(name);
  if (t) t->discover_proxy();
}

bool trunk_register_response(sip_packet& response) {
  auto it = trunk::find_from_index(trunk::index_callid, response.call_id);
  // False tells the caller that the response belongs to no trunk, for instance because the trunk
  // was deleted while its REGISTER was under way.
  if (it == srvtrunks.end()) return false;
  it->second.register_response(response);
  return true;
}
