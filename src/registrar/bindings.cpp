#include "registrar/bindings.h"

#include <cstdio>
#include <string>

#include "bus/registration_messages.h"
#include "bus/system_messages.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "foundation/text_util.h"
#include "sip/transport_name.h"
#include "transport/dialog_cseqs.h"
#include "transport/dispatch.h"
#include "transport/sip_connection.h"

std::map<str, reg_in> reg_ins;
std::set<std::pair<str, str>, address_then_call_id> ipadr2regs;
std::set<std::tuple<str, str, str>> ipadr_user2regs;
std::set<std::pair<str, str>, address_then_call_id> ipadr2answered;
std::set<std::pair<str, str>, address_then_call_id> aor2regs;

void index_address_of_record(const reg_in& binding) {
  aor2regs.emplace(binding.to.get_uri().to_string(), binding.call_id);
}

void index_binding(const reg_in& binding, bool present) {
  if (binding.transport == 0) return;
  str key = registration_address_key(binding.transport, binding.source);
  std::tuple<str, str, str> by_user(key, binding.from.get_uri().user(),
                                    binding.call_id);
  std::pair<str, str> by_address(key, binding.call_id);
  if (present) {
    ipadr_user2regs.insert(by_user);
    if (binding.answered) ipadr2answered.insert(by_address);
  } else {
    ipadr_user2regs.erase(by_user);
    ipadr2answered.erase(by_address);
  }
}

namespace {

constexpr int notify_call_id_length = 8;

void index_erase(const str& key, const str& call_id) {
  ipadr2regs.erase(std::pair<str, str>(key, call_id));
}

void index_add(const str& key, const str& call_id) {
  ipadr2regs.emplace(key, call_id);
}

str address_text(const ip_port& source, int transport) {
  str t = ip_port_to_text(source);
  t += ":";
  t += transport_name(transport);
  return t;
}

// The URI that identifies the sender of a request.
uri identity_of(const sip_packet& request) {
  str preferred = request.get_header("P-Preferred-Identity");
  if (!preferred.empty()) return name_addr(preferred).get_uri();
  return request.from.get_uri();
}

}  // namespace

str reg_in::status_line() const {
  return str::format("\r\nr=%d/n=%d/sp=%d/rp=%d/nc=%d",
                     static_cast<int>(route_set.size()),
                     static_cast<int>(auth.nonces.size()),
                     static_cast<int>(policy_waiting.size()),
                     static_cast<int>(response_waiting.size()),
                     static_cast<int>(notify_call_ids.size()));
}

str reg_in::notify_call_id(const str& package) {
  str& id = notify_call_ids[package];
  if (id.empty()) {
    id = secret_random_alnum(notify_call_id_length);
    id += "@pbx";
  }
  return id;
}

void reg_in::set_removal(rtimestamp delay) {
  removal.set(sip_thread_queue, delay, callback(remove_registration, call_id));
}

namespace {

// Serial -> Call-ID of the unproven bindings, oldest first.
std::map<uint64_t, str> unproven_bindings;
uint64_t unproven_next_serial = 1;

void binding_proven(reg_in& binding) {
  if (!binding.unproven_serial) return;
  unproven_bindings.erase(binding.unproven_serial);
  binding.unproven_serial = 0;
}

// Removes the oldest unproven bindings until one more fits.
void make_room_for_unproven() {
  while (unproven_bindings.size() >= unproven_binding_limit) {
    auto first = unproven_bindings.begin();
    uint64_t first_serial = first->first;
    str call_id = first->second;
    unproven_bindings.erase(first);
    auto b = reg_ins.find(call_id);
    if (b == reg_ins.end() || b->second.unproven_serial != first_serial)
      continue;
    b->second.unproven_serial = 0;
    if (log_enabled(log_sip, 7))
      log_write(log_sip, 7,
                str::format("Unproven registration %s removed for a new one",
                            &call_id),
                str::null);
    remove_registration(call_id);
  }
}

}  // namespace

int unproven_binding_count() {
  return static_cast<int>(unproven_bindings.size());
}

reg_in& bind_registration(const sip_packet& request, const str& address_key) {
  assert_locked(srv_run_mutex, "bind_registration");
  if (!reg_ins.count(request.call_id)) make_room_for_unproven();
  auto [it, created] = reg_ins.try_emplace(request.call_id);
  reg_in& binding = it->second;
  if (created) {
    binding.unproven_serial = unproven_next_serial++;
    unproven_bindings[binding.unproven_serial] = request.call_id;
  }
  // An existing binding stays where it is until a request of it passes the
  // authentication test (move_registration).
  if (!created && binding.transport != 0) return binding;
  binding.transport = request.transport;
  binding.source = request.source;
  binding.call_id = request.call_id;
  index_add(address_key, request.call_id);
  index_binding(binding, true);
  return binding;
}

void move_registration(reg_in& binding, const sip_packet& request) {
  assert_locked(srv_run_mutex, "move_registration");
  binding_proven(binding);
  if (binding.transport == request.transport &&
      binding.source == request.source)
    return;
  if (binding.transport != 0) {
    str contact =
        request.contacts.empty() ? str() : request.contacts[0].to_string();
    str old_place = address_text(binding.source, binding.transport);
    str new_place = address_text(request.source, request.transport);
    str text = str::format("Source address for %s has changed from %s to %s",
                           &contact, &old_place, &new_place);
    text += "\r\n\r\n";
    // The notice goes to the log and by mail: no credentials in it.
    sip_packet shown = request;
    shown.remove_header("Authorization");
    shown.remove_header("Proxy-Authorization");
    text += shown.to_string();
    if (log_enabled(log_register, 3))
      log_write(log_register, 3, text, str::null);
    if (request.method == "REGISTER") {
      str target = request.contacts.empty()
                       ? str()
                       : request.contacts[0].get_uri().to_string();
      soap_admin_email("email_address_change",
                       str::format("Address change for %s", &target), text);
    }
    index_erase(registration_address_key(binding.transport, binding.source),
                binding.call_id);
    index_binding(binding, false);
  }
  binding.transport = request.transport;
  binding.source = request.source;
  index_add(registration_address_key(request.transport, request.source),
            binding.call_id);
  index_binding(binding, true);
}

void receive_register_request(sip_packet& request, const str& address_key) {
  bind_registration(request, address_key).receive_register(request);
}

bool registration_exists(const str& call_id) {
  return reg_ins.count(call_id) != 0;
}

bool authenticated_by_transport(const sip_packet& request) {
  if (request.transport != transport_tls) return false;
  uri identity = identity_of(request);
  auto range = ipadr2answered.equal_range(
      registration_address_key(transport_tls, request.source));
  for (auto it = range.first; it != range.second; ++it) {
    auto b = reg_ins.find(it->second);
    if (b == reg_ins.end() || !b->second.answered) continue;
    if (b->second.from.get_uri() == identity) return true;
  }
  return false;
}

void remove_registration(const str& call_id) {
  auto it = reg_ins.find(call_id);
  if (it == reg_ins.end()) {
    if (log_enabled(log_sip, 4))
      log_write(log_sip, 4,
                str::format("Cannot find registration %s", &call_id),
                str::null);
    return;
  }
  reg_in& binding = it->second;
  dialog_cseqs_erase(binding.call_id);
  for (const auto& [package, notify_id] : binding.notify_call_ids)
    dialog_cseqs_erase(notify_id);
  binding.notify_call_ids.clear();
  soap_register_expires(binding.call_id);
  index_erase(registration_address_key(binding.transport, binding.source),
              binding.call_id);
  index_binding(binding, false);
  if (!binding.to.get_uri().empty())
    aor2regs.erase(
        std::pair<str, str>(binding.to.get_uri().to_string(), binding.call_id));
  if (binding.transport == transport_tcp ||
      binding.transport == transport_tls) {
    auto c = sip_connections.find(ip_port_to_text(binding.source));
    if (c != sip_connections.end())
      c->second->registration_keys.erase(binding.call_id);
  }
  if (log_enabled(log_sip, 8))
    log_write(log_sip, 8, str::format("Removing registration %s", &call_id),
              str::null);
  binding_proven(binding);
  reg_ins.erase(it);
}

void clear_bindings() {
  unproven_bindings.clear();
  ipadr_user2regs.clear();
  ipadr2answered.clear();
  aor2regs.clear();
  ipadr2regs.clear();
  reg_ins.clear();
}

int reg_ins_size() {
  srv_run_mutex.lock();
  int n = static_cast<int>(reg_ins.size());
  srv_run_mutex.unlock();
  return n;
}

int ipadr2regs_size() {
  srv_run_mutex.lock();
  int n = static_cast<int>(ipadr2regs.size());
  srv_run_mutex.unlock();
  return n;
}

str registration_status_list() {
  // Only the counts are taken under the lock; the text is built after it,
  // so the core waits for a copy, not for the formatting.
  std::vector<std::array<int, 5>> counts;
  srv_run_mutex.lock();
  counts.reserve(reg_ins.size());
  for (const auto& [call_id, b] : reg_ins)
    counts.push_back({static_cast<int>(b.route_set.size()),
                      static_cast<int>(b.auth.nonces.size()),
                      static_cast<int>(b.policy_waiting.size()),
                      static_cast<int>(b.response_waiting.size()),
                      static_cast<int>(b.notify_call_ids.size())});
  srv_run_mutex.unlock();
  std::string text;
  char line[96];
  for (const auto& c : counts) {
    int n = std::snprintf(line, sizeof line, "\r\nr=%d/n=%d/sp=%d/rp=%d/nc=%d",
                          c[0], c[1], c[2], c[3], c[4]);
    text.append(line, static_cast<size_t>(n));
  }
  return str(text.data(), static_cast<int>(text.size()));
}
