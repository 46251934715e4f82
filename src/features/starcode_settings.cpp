// The star codes that change the dialling extension's own settings:
// caller-ID and anonymous blocking, forwarding, do-not-disturb, voicemail
// by e-mail, the message-waiting text.
#include "callcontrol/extension_settings.h"
#include "callcontrol/voicemail_entries.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "features/feature_calls.h"

str starcode_call::code_setting(const str& column, const str& value, bool mail,
                                const char* state_name) {
  set_extension_setting(account, column, value);
  if (mail) voicemail_calls.send_extension_status_email(account);
  return str(state_name);
}

// One value in both columns toggles by the extension's dnd; empty when the
// number is neither code.
str starcode_call::code_dnd(const str& number) {
  str off_code = domains.get(domain, col_code_dndd);
  str on_code = domains.get(domain, col_code_dnde);
  bool off = !off_code.empty() && number == off_code;
  bool on = !on_code.empty() && number == on_code;
  if (off && on) {
    off = get_extension_setting(account, col_dnd) == str::t;
    on = !off;
  }
  if (off) return code_setting(col_dnd, str::f, true, "dndd");
  if (on) return code_setting(col_dnd, str::t, true, "dnde");
  return str();
}

// Forwarding with the target after the code; without one the dialogue asks
// for it. Forward all drops a leading "-" and clears for the own number.
str starcode_call::code_forward(const str& column, const str& argument) {
  bool all = column == col_cfa;
  if (argument.empty())
    return str(all ? "cfae" : column == col_cfb ? "cfbe" : "cfne");
  ivr_var1 = argument;
  if (!all)
    return code_setting(column, argument, true,
                        column == col_cfb ? "cfbe2" : "cfne2");
  if (ivr_var1.left(1) == str("-")) ivr_var1 = ivr_var1.substr(1);
  if (find_account(domain, ivr_var1, false) == account)
    return code_setting(col_cfa, str(), true, "cfad");
  return code_setting(col_cfa, ivr_var1, true, "cfae2");
}
