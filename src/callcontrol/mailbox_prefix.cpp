// The domain's mailbox prefix: a number dialled after it names the
// extension whose mailbox the caller wants.
#include "callcontrol/mailbox_prefix.h"

#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/log.h"

int strip_mailbox_prefix(int domain, const str& number) {
  str prefix = domains.get(domain, col_mb_prefix);
  if (prefix.empty() || number.left(prefix.length()) != prefix) return 0;
  if (!domains.get(domain, col_voicemail).empty()) {
    if (log_enabled(log_app, 7))
      log_write(log_app, 7,
                str("Mailbox prefix ignored because external voicemail in use"),
                str::null);
    return 0;
  }
  int account = find_account(domain, number.substr(prefix.length()), false);
  if (!is_extension_account(account) || !account_mailbox_enabled(account))
    return 0;
  return account;
}

bool account_mailbox_enabled(int account) {
  if (account <= 0) return false;  // no account, no mailbox
  str setting = get_extension_setting(account, col_mb_enable);
  return setting != str::f && setting != "orbit";
}
