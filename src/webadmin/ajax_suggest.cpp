#include "webadmin/ajax_replies.h"

str ajax_suggest(const str& kind, const str& text, const str& domain,
                 const str& account) {
  if (kind == "extension") return ajax_suggest_extension(text, domain);
  if (kind == "autoattendant") return ajax_suggest_autoattendant(text, domain);
  if (kind == "conference") return ajax_suggest_conference(text, domain);
  if (kind == "serviceflag") return ajax_suggest_serviceflag(text, domain);
  if (kind == "ivr") return ajax_suggest_ivr(text, domain);
  if (kind == "speed") return ajax_suggest_speed(text, domain);
  return ajax_suggest_adrbook(text, domain, account);
}
