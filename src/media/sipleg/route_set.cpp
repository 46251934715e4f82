// Route sets of a call leg: storing them from the dialog-creating request
// and from responses, and logging them.
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/log.h"
#include "media/callport/call_port.h"
#include "media/sipleg/leg_headers.h"

namespace {

// log_sip_routing, read at the first log and kept: -1 not read yet.
int routing_logged = -1;

bool routing_log_on() {
  if (routing_logged < 0)
    routing_logged = get_setting(setting_log_sip_routing) == str("true");
  return routing_logged == 1;
}

constexpr int largest_route_code = 299;
constexpr int largest_provisional = 199;

}  // namespace

void call_port::set_route_set(const sip_packet& message) {
  if (message.contacts.empty()) return;
  str tag;
  if (message.request) {
    tag = message.from.tag();
    route_set& entry = route_sets[tag];
    entry.entries = message.record_routes;
    entry.entries.push_back(message.contacts.front());
    entry.fixed = true;
  } else if (message.code <= largest_route_code) {
    tag = message.to.tag();
    route_set& entry = route_sets[tag];
    if (!entry.fixed) {
      entry.entries.assign(message.record_routes.rbegin(),
                           message.record_routes.rend());
      entry.entries.push_back(message.contacts.front());
      entry.fixed = message.code > largest_provisional;
    }
  } else {
    return;
  }
  log_route_set(tag);
}

void call_port::log_route_set(const str& tag) {
  if (!routing_log_on() || !log_enabled(log_sip, 5)) return;
  str text;
  for (const auto& [remote_tag, entry] : route_sets) {
    text += remote_tag.empty() ? str("Route:")
                               : str::format("Route %s:", &remote_tag);
    bool first = true;
    for (const name_addr& element : entry.entries) {
      if (!first) text += ",";
      first = false;
      text += " ";
      text += element.to_string();
    }
    if (entry.fixed) text += " (fixed)";
    text += "\r\n";
  }
  if (!outbound_proxy.empty())
    text += str::format("Outbound Proxy: %s\r\n", &outbound_proxy);
  str title = tag.empty()
                  ? str::format("Route Set for %s:", &key)
                  : str::format("Route Set for %s (tag=%s):", &key, &tag);
  log_write(log_sip, 5, title, text);
}

void call_port_routing_log_reset_for_test() { routing_logged = -1; }
