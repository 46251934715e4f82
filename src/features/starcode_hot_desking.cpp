// Hot desking by star code: an extension takes over the phone it stands
// at, with the phone's message-waiting light showing the visitor's mailbox.
#include "callcontrol/calls.h"
#include "callcontrol/extension_settings.h"
#include "callcontrol/registration_queries.h"
#include "callcontrol/voicemail_entries.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "features/feature_calls.h"
#include "foundation/constants.h"
#include "foundation/log.h"

namespace {

constexpr int most_wrong_pins = 3;

void note(const char* format, const str& a, const str& b = str()) {
  if (log_enabled(log_app, 5))
    log_write(log_app, 5, str::format(format, &a, &b), str::null);
}

// The account of the phone the extension is seated at, 0 when none.
int seated_phone(int extension) {
  str phone = get_extension_setting(extension, col_cfr);
  return phone.empty() ? 0 : find_account(user_domain(extension), phone, false);
}

}  // namespace

void hot_desk_restore_mwi(int extension) {
  int phone = seated_phone(extension);
  if (phone)
    voicemail_calls.send_event_to_registrations(
        phone, 0, c_event_mwi, c_type_mwi, voicemail_calls.mwi_body(phone));
}

void hot_desk_forward_mwi(int extension) {
  int phone = seated_phone(extension);
  if (phone)
    voicemail_calls.send_event_to_registrations(
        phone, 0, c_event_mwi, c_type_mwi, voicemail_calls.mwi_body(extension));
}

void clear_hot_desking(int extension) {
  hot_desk_restore_mwi(extension);
  set_extension_setting(extension, col_cfr, str());
  voicemail_calls.send_extension_status_email(extension);
}

str starcode_call::hot_desk_choice() {
  if (ivr_var1.length() == 1) stop_prompt();
  int e = find_account(domain, ivr_var1, false);
  if (!is_extension_account(e)) return str();
  if (e == calls.get(row, col_extension).to_int()) {
    note("Extension %s cleared hot seating", ivr_var1);
    clear_hot_desking(e);
    return str("cfr4");
  }
  ivr_var1 = str();
  ivr_var3 = str(e, 1);
  return get_extension_setting(e, col_mb_pin).empty() ? str("cfr5")
                                                      : str("cfr2");
}

str starcode_call::hot_desk_pin() {
  if (ivr_var1.length() == 1) stop_prompt();
  int e = ivr_var3.to_int();
  str pin = get_extension_setting(e, col_mb_pin);
  if (pin.empty()) return str("cfr5");
  if (ivr_var1.length() != pin.length()) return str();
  if (ivr_var1 != pin) {
    ivr_var1 = str();
    return wrong_pin() ? str("unavail") : str("cfr6");
  }
  str phone = user_alias_name(account);
  str name = user_alias_name(e);
  if (get_extension_setting(e, col_cfr) == phone) {
    note("Extension %s cleared hot desking", name);
    clear_hot_desking(e);
    return str("cfr4");
  }
  int seated = extension_by_cfr(domain, phone);
  if (seated && get_setting(setting_multiple_hot_destking) != str::t) {
    note("Hot desking for extension %s is being replaced", name);
    clear_hot_desking(seated);
  } else {
    note("Extension %s sets hot desking to %s", name, phone);
  }
  set_extension_setting(e, col_cfr, phone);
  hot_desk_forward_mwi(e);
  voicemail_calls.send_extension_status_email(e);
  return str("cfr3");
}

// Counts a wrong PIN in ivr_var4; true at the third of the call.
bool starcode_call::wrong_pin() {
  int wrong = ivr_var4.to_int() + 1;
  ivr_var4 = str(wrong, 1);
  return wrong >= most_wrong_pins;
}
