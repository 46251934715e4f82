/*
 * Applies the trunk commands from the bus to the trunk map. Setup writes the whole configuration
 * into a new or existing entry before it starts the cycle, reregister only starts the cycle again,
 * and delete removes the index and CSeq entries before the trunk itself. Each handler expects
 * srv_run_mutex to be held.
 */
#include "registrar/trunk_handlers.h"

#include "bus/dispatch.h"
#include "bus/messages/trunk.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/run_locks.h"
#include "foundation/text_util.h"
#include "registrar/trunk.h"
#include "transport/dialog_cseqs.h"

namespace {

using m = setup_trunk_message;

// A trunk without an account never registers, so it skips the From tag and the STUN stage and only
// resolves its outbound proxy.
void start_cycle(trunk& t) {
  if (t.account.empty())
    t.discover_proxy();
  else
    t.start();
}

// The flags and switches whose absence keeps the old value.
void set_switches(trunk& t, const bus_reader<m>& r) {
  str use_uuid = r.text(m::use_uuid);
  if (!use_uuid.empty()) t.sip_instance = use_uuid == "false";
  str ring180 = r.text(m::ring180);
  if (ring180.equals_nocase("true"))
    t.ring180 = true;
  else if (ring180.equals_nocase("false"))
    t.ring180 = false;
  str keepalive = r.text(m::keepalive);
  if (keepalive.is_number()) {
    t.keepalive_interval = keepalive.to_int();
    // registration_succeeded uses the interval as refresh period only in mode 0, so a new interval
    // also drops the mode chosen earlier.
    t.keepalive_mode = 0;
  }
  // Unlike the switches above, these three are assigned on every message without a test for an
  // empty text.
  t.rfc_rtp = r.flag_nocase(m::rfc_rtp);
  t.analog_trunk = r.flag_nocase(m::analog_trunk);
  t.dtmf = r.flag_nocase(m::dtmf);
}

}  // namespace

void soap_setup_trunk(const str& content) {
  bus_reader<m> r(content);
  assert_locked(srv_run_mutex, "soap_setup_trunk");
  str name = r.text(m::name_);
  // Makes the entry in place, because a trunk can't be copied. An existing entry is returned
  // untouched, which keeps its ids, jobs and learned state.
  trunk& t = srvtrunks.try_emplace(name).first->second;
  t.name = name;
  t.trunk_name = r.text(m::trunk_name);
  t.display_name = r.text(m::display_name);
  t.account = r.text(m::account);
  t.icid_value = r.text(m::icid_value);
  str domains = r.text(m::domains);
  t.first_domain = domains.field(0, ' ');
  str registrar = r.text(m::registrar);
  // Must be compared before the new registrar is stored. Otherwise the old registrar's address
  // would go on counting as this trunk's registrar in from_registrar.
  if (registrar != t.registrar) t.registrar_source.clear();
  t.registrar = registrar;
  t.username = r.text(m::username);
  if (t.username.empty()) t.username = t.account;
  t.password = r.text(m::password);
  t.stun_server = r.text(m::stun);
  // Only a missing element gives 3600 here. An element that is present but empty is stored as it
  // is, and asked_expiry then falls back to 3600 without logging it.
  t.expires = r.has(m::expires) ? r.text(m::expires) : str("3600");
  // Makes asked_expiry read the new text, and drops a value raised by an earlier 423.
  t.asked_expires = 0;
  t.direction = r.text(m::direction);
  t.proxy_require = r.text(m::proxy_require);
  t.uuid = r.text(m::uuid);
  set_switches(t, r);
  t.request_timeout = r.text(m::request_timeout).to_int();
  t.outbound_proxy = r.text(m::outbound_proxy);
  t.domain_names = split_to_set(domains, ' ');
  t.did_numbers = split_to_set(r.text(m::did), ' ');
  t.country_code = r.text(m::country_code);
  t.area_code = r.text(m::area_code);
  // Comes last because the cycle may build a REGISTER from these fields straight away.
  start_cycle(t);
}

void soap_delete_trunk(const str& content) {
  bus_reader<delete_trunk_message> r(content);
  assert_locked(srv_run_mutex, "soap_delete_trunk");
  auto it = srvtrunks.find(r.text(delete_trunk_message::name_));
  if (it == srvtrunks.end()) return;
  trunk& t = it->second;
  if (log_enabled(log_trunk, 5)) {
    str name = it->first;
    log_write(log_trunk, 5, str::format("Trunk %s removed", &name), str::null);
  }
  // The ids are read through t, which refers into the map node, so the index entries must go
  // before the node is erased. Both ids are empty if make_ids never ran for the trunk.
  if (!t.line.empty()) trunk::index_hash.erase(t.line);
  if (!t.call_id.empty()) {
    trunk::index_callid.erase(t.call_id);
    dialog_cseqs_erase(t.call_id);
  }
  srvtrunks.erase(it);
}

void soap_reregister_trunk(const str& content) {
  bus_reader<reregister_trunk_message> r(content);
  assert_locked(srv_run_mutex, "soap_reregister_trunk");
  trunk* t = find_srv_trunk(r.text(reregister_trunk_message::name_));
  // Leaves the configuration and asked_expires alone, so an expiry raised by a 423 still holds.
  if (t) start_cycle(*t);
}

void trunk_set_bus_handlers() {
  set_srv_soap_handler(setup_trunk_message::name, soap_setup_trunk);
  set_srv_soap_handler(delete_trunk_message::name, soap_delete_trunk);
  set_srv_soap_handler(reregister_trunk_message::name, soap_reregister_trunk);
}
