// The star-code dispatcher: the domain's code columns tried in a fixed
// order, the first matching code that decides gives the state.
#include "callcontrol/voicemail_entries.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "features/feature_calls.h"
#include "foundation/log.h"

namespace {

const str unavail("unavail");
constexpr int longest_number = 64;

bool begins_with(const str& text, const str& prefix) {
  return !prefix.empty() && text.length() >= prefix.length() &&
         text.left(prefix.length()) == prefix;
}

}  // namespace

str starcode_call::dispatch_code(const str& number, bool pin_accepted) {
  if (number.empty()) return unavail;
  if (number.length() > longest_number) {
    if (log_enabled(log_app, 5))
      log_write(log_app, 5,
                str::format("Starcode: Number of %d characters refused",
                            number.length()),
                str::null);
    return unavail;
  }
  auto code = [&](const str& column) { return domains.get(domain, column); };
  auto exact = [&](const str& column) {
    str c = code(column);
    return !c.empty() && number == c;
  };
  auto prefix = [&](const str& column, str& argument) {
    str c = code(column);
    if (!begins_with(number, c)) return false;
    argument = number.substr(c.length());
    return true;
  };
  str argument;
  str decided;
  if (exact(col_code_trace))
    return voicemail_calls.send_call_trace_email(account) ? str("trace")
                                                          : unavail;
  if (exact(col_code_white) && row && list_last_caller(account, str("white")))
    return str("white");
  if (exact(col_code_black) && row && list_last_caller(account, str("black")))
    return str("black");
  if (exact(col_code_bcide))
    return code_setting(col_block_cid, str::t, true, "bcide");
  if (exact(col_code_bcidd))
    return code_setting(col_block_cid, str::f, true, "bcidd");
  if (exact(col_code_cfr)) return str("cfr1");
  if (exact(col_code_cfad)) return code_setting(col_cfa, str(), true, "cfad");
  if (exact(col_code_cfbd)) return code_setting(col_cfb, str(), true, "cfbd");
  if (exact(col_code_cfnd)) return code_setting(col_cfn, str(), true, "cfnd");
  if (!(decided = code_dnd(number)).empty()) return decided;
  if (!(decided = code_agent(number)).empty()) return decided;
  if (exact(col_code_intercom)) return str("ie");
  if (exact(col_code_clrvm)) {
    code_setting(col_vm_indicator, str(), false, "clrvm");
    voicemail_calls.send_mwi(account, 0);
    return str("clrvm");
  }
  if (exact(col_code_govm)) return str("mailbox");
  if (prefix(col_code_rec, argument))
    return code_record(number, argument, pin_accepted);
  if (exact(col_code_banoe))
    return code_setting(col_anonymous, str::t, true, "banoe");
  if (exact(col_code_banod))
    return code_setting(col_anonymous, str::f, true, "banod");
  if (exact(col_code_vme)) {
    if (get_extension_setting(account, col_email_address).empty())
      return unavail;
    code_setting(col_vmail_option, str("read"), false, "vme");
    return code_setting(col_email_vmail, str("attach"), false, "vme");
  }
  if (exact(col_code_vmd)) {
    code_setting(col_vmail_option, str("keep"), false, "vmd");
    return code_setting(col_email_vmail, str("none"), false, "vmd");
  }
  if (prefix(col_code_cfaa, argument)) return code_redirect(argument);
  if (prefix(col_code_cfae, argument)) return code_forward(col_cfa, argument);
  if (prefix(col_code_cfbe, argument)) return code_forward(col_cfb, argument);
  if (prefix(col_code_cfne, argument)) return code_forward(col_cfn, argument);
  if (prefix(col_code_park, argument)) return code_park(argument);
  if (exact(col_code_retrieve)) return str("re");
  if (prefix(col_code_transfer, argument)) return code_transfer(argument);
  if (prefix(col_code_barge, argument) &&
      !(decided = code_tap(str("barge"), argument)).empty())
    return decided;
  if (prefix(col_code_teach, argument) &&
      !(decided = code_tap(str("teach"), argument)).empty())
    return decided;
  if (prefix(col_code_listen, argument) &&
      !(decided = code_tap(str("listen"), argument)).empty())
    return decided;
  if (exact(col_code_wakeup)) return str("wkw");
  if (exact(col_code_credit)) return str("credit");
  return unavail;
}
