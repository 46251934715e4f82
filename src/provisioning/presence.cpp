#include "provisioning/presence.h"

#include "callcontrol/voicemail_entries.h"
#include "config/name_lookups.h"
#include "config/schema.h"

namespace {

const str event_presence("presence");

}  // namespace

void notify_presence(int account, int registration) {
  str type, body;
  if (is_extension_account(account)) {
    type = get_extension_setting(account, col_ptype);
    body = get_extension_setting(account, col_pbody);
  }
  voicemail_calls.send_event_to_registrations(account, registration,
                                              event_presence, type, body);
}
