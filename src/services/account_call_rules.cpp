// Small rules of calling an account: whether a caller may camp on it,
// whether it can take a call now, its no-answer timeouts, the caller's
// address-book list and the anonymous caller.
#include "callcontrol/calls.h"
#include "callcontrol/registration_queries.h"
#include "config/account_lookups.h"
#include "config/global_number.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "services/attendant.h"
#include "services/cell_phone.h"
#include "services/do_not_disturb.h"
#include "sip/name_addr.h"

namespace {

constexpr int default_call_timeout = 20;

void note(int level, const str& text) {
  if (log_enabled(log_app, level)) log_write(log_app, level, text, str::null);
}

// The extension's own value when it is a number, else its domain's, else
// the default.
int account_seconds(int account, const str& column) {
  str own = get_extension_setting(account, column);
  if (own.is_number()) return own.to_int();
  str inherited = domains.get(user_domain(account), column);
  if (inherited.is_number()) return inherited.to_int();
  return default_call_timeout;
}

}  // namespace

bool camp_on_allowed(int row, int domain, int account) {
  str enabled = domains.get(domain, col_camp_enabled);
  if (enabled.empty()) enabled = get_setting(setting_camp_enabled);
  if (enabled == str::f) return false;
  str number = to_global_number(
      domain, name_addr(calls.get(row, col_from)).get_uri().user());
  if (number.empty()) return false;
  str list = adrbook_type(account, number, 0);
  if (list == c_black) {
    note(5, str::format("Caller %s is on the black list, not allowing camp on",
                        &number));
    return false;
  }
  if (list == c_white) {
    note(5, str::format("Caller %s is on the white list, allowing camp on",
                        &number));
    return true;
  }
  if (find_extension_by_cell(domain, number)) {
    note(5, str::format("Caller %s is known cell phone, allowing camp on",
                        &number));
    return true;
  }
  return calls.get(row, col_extension).to_int() != 0;
}

bool account_can_be_called(int account) {
  if (account_is_dnd(account, 0)) return false;
  if (user_registrations(cfr_target(account), str()).empty()) return false;
  return extension_has_free_line(account, false);
}

int account_mailbox_timeout(int account) {
  if (!account_mailbox_enabled(account)) return no_call_timeout;
  return account_seconds(account, col_mb_timeout);
}

int account_cfn_timeout(int account) {
  return account_seconds(account, col_cfn_timeout);
}

str adrbook_type(int account, const str& number, int domain) {
  // A caller without a number matches no entry, not one left without one.
  if (number.empty()) return str();
  int entry = 0;
  if (account) {
    domain = user_domain(account);
    entry = adrbook.find2(col_number, number, col_user, str(account, 1));
  }
  if (!entry)
    entry = adrbook.find3(col_number, number, col_domain, str(domain, 1),
                          col_user, str());
  return entry ? adrbook.get(entry, col_type) : str();
}

bool is_anonymous_caller(const str& text) {
  if (text.empty()) return false;
  return text.find(c_anonymous) >= 0 || text.find(str("Anonymous")) >= 0 ||
         text.find(c_anonymous_invalid) >= 0;
}
