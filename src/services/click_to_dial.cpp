/*
 * Places click-to-dial calls through the caller service. Both entry points share one helper and
 * differ only in whether the answering party must press a key before the second number is called.
 */
#include "services/click_to_dial.h"

#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "services/caller.h"

namespace {

// In seconds; the caller service turns it into a 20000 ms timer.
constexpr int click_to_dial_wait = 20;

str start(int account, const str& first, const str& second,
          const str& tapi_note, bool at_once) {
  int domain = user_domain(account);
  // A second number with its own domain is shown as it is.
  str shown = second.contains('@') ? str::format("<sip:%s>", &second)
                                   : make_sip_address(domain, second);
  // The object lives only for this function; later events reload the call from its row by Call-ID.
  caller c = caller::create(account, shown, make_sip_address(domain, first));
  str id = c.call_id();
  if (at_once)
    c.start_click_to_dial2(first, second, tapi_note, click_to_dial_wait);
  else
    c.start_click_to_dial(first, second, tapi_note, click_to_dial_wait);
  return id;
}

}  // namespace

str start_click_to_dial(int account, const str& first, const str& second,
                        const str& tapi_note) {
  return start(account, first, second, tapi_note, false);
}

str start_click_to_dial2(int account, const str& first, const str& second,
                         const str& tapi_note) {
  return start(account, first, second, tapi_note, true);
}
