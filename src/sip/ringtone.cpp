// sip_packet::set_ringtone: the Alert-Info or Call-Info of an outgoing
// INVITE from the ring tone list.
#include <map>

#include "foundation/log.h"
#include "foundation/regex.h"
#include "provisioning/ringtones.h"
#include "sip/sip_packet.h"

void sip_packet::set_ringtone(const str& name, const str& user_agent) {
  auto tone = ringtone_entries.find(name);
  const ringtone_entry* chosen = nullptr;
  if (tone != ringtone_entries.end()) {
    for (const ringtone_entry& e : tone->second) {
      if (e.ua.empty() || !regex_match(user_agent, e.ua, true).empty()) {
        chosen = &e;
        break;
      }
    }
  }
  if (!chosen) {
    if (log_enabled(1, 3))
      log_write(1, 3, str::format("Could not find ringtone %s", &name),
                str::null);
    return;
  }
  if (chosen->value.empty()) return;
  std::map<str, str> uris;
  uris[str("from-uri")] = from.get_uri().to_string();
  uris[str("to-uri")] = to.get_uri().to_string();
  str value = substitute_braces(chosen->value, uris);
  append_header(
      chosen->type == "call-info" ? str("Call-Info") : str("Alert-Info"),
      value);
}
