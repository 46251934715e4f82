// The domain's mailbox prefix: a number dialled after it names the
// extension whose mailbox the caller wants.
#include "services/mailbox_prefix.h"

#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/log.h"
#include "services/attendant.h"

int strip_mailbox_prefix(int domain, const str& number) {
  str prefix = domains.get(domain, col_mb_prefix);
  if (prefix.empty() || number.left(prefix.length()) != prefix) return 0;
  if (!domains.get(domain, col_voicemail).empty()) {
    if (log_enabled(3, 7))
      log_write(3, 7,
                str("Mailbox prefix ignored because external voicemail in use"),
                str::null);
    return 0;
  }
  int account = find_account(domain, number.substr(prefix.length()), false);
  if (!is_extension_account(account) || !account_mailbox_enabled(account))
    return 0;
  return account;
}
