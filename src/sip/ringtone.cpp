// sip_packet::set_ringtone: the Alert-Info or Call-Info of an outgoing
// INVITE from the ring tone list.
#include "sip/ringtone.h"

#include "foundation/log.h"
#include "foundation/regex.h"
#include "sip/sip_packet.h"

namespace {

// The value with {from-uri} and {to-uri} (names without case) replaced; any
// other name in braces is dropped, a lone brace kept.
str fill_uris(const str& value, const str& from_uri, const str& to_uri) {
  str out, rest = value;
  for (;;) {
    int open = rest.find(str("{"));
    int close = open < 0 ? -1 : rest.substr(open).find(str("}"));
    if (close < 0) return out + rest;
    out += rest.left(open);
    str name = to_lower(rest.substr(open + 1, close - 1));
    if (name == "from-uri") out += from_uri;
    if (name == "to-uri") out += to_uri;
    rest = rest.substr(open + close + 1);
  }
}

}  // namespace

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
  str value = fill_uris(chosen->value, from.get_uri().to_string(),
                        to.get_uri().to_string());
  append_header(
      chosen->type == "call-info" ? str("Call-Info") : str("Alert-Info"),
      value);
}
