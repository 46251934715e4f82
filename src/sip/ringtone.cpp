// sip_packet::set_ringtone: the Alert-Info or Call-Info of an outgoing
// INVITE from the ring tone list.
#include "sip/ringtone.h"

#include "foundation/braces.h"
#include "foundation/log.h"
#include "foundation/regex.h"
#include "sip/sip_packet.h"

void sip_packet::set_ringtone(const ringtone_table& tones, const str& name,
                              const str& user_agent) {
  auto tone = tones.find(name);
  const ringtone_entry* chosen = nullptr;
  if (tone != tones.end()) {
    for (const ringtone_entry& e : tone->second) {
      if (e.ua.empty() || !regex_match(user_agent, e.ua, true).empty()) {
        chosen = &e;
        break;
      }
    }
  }
  if (!chosen) {
    if (log_enabled(log_sip, 3))
      log_write(log_sip, 3, str::format("Could not find ringtone %s", &name),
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
