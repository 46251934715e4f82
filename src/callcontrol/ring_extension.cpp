/*
 * Rings one called account on a set of registrations, sending a start-dialog message and creating
 * a calls row for each. When the account's domain differs from the call's, the display names are
 * first rewritten from that domain's templates; the user parts are then put into the call domain's
 * local form. What is equal for the legs is worked out before the loop, which adds the key, the
 * contact and the stored Call-ID of each registration.
 */
#include "callcontrol/ring_extension.h"

#include "bus/outgoing_dialog_messages.h"
#include "callcontrol/calls.h"
#include "callcontrol/global_number.h"
#include "callcontrol/phone_entries.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "sip/call_id.h"
#include "sip/name_addr.h"
#include "sip/uri.h"

namespace {

// The user part in the call domain's local dialling form.
void localise_user(name_addr& a, int domain) {
  uri& u = a.get_uri();
  str user = u.user();
  str local = to_local_number(domain, user);
  if (local != user) u.set_user(local);
}

}  // namespace

// Works in one pass, so a "$" inside an inserted name is not expanded again. With display "Ann"
// and call domain display "Sales", "$n ($d)" gives "Ann (Sales)".
str expand_display_template(const str& templ, const str& display,
                            const str& call_domain_display,
                            const str& account_domain_display, const str& first,
                            const str& second, const str& third) {
  str out;
  int n = templ.length();
  for (int i = 0; i < n; i++) {
    char c = char(templ[i]);
    if (c != '$') {
      out += c;
      continue;
    }
    // Steps onto the letter after the "$"; a "$" that ends the template has none, so the loop
    // stops without adding anything.
    if (++i >= n) break;
    switch (templ[i]) {
      case 'd': out += call_domain_display; break;
      case 'e': out += account_domain_display; break;
      case 'n': out += display; break;
      case 'x': out += first; break;
      case 'y': out += second; break;
      case 'z': out += third; break;
      case '$': out += '$'; break;
      default: break;
    }
  }
  return out;
}

std::set<int> call_extension(const std::set<int>& regs, int primary_row,
                             const str& reference, const str& from_text,
                             const str& to_text, int identity_account,
                             int called_account, bool secure,
                             const str& alert_info, const str& picture,
                             bool analyse_dtmf) {
  std::set<int> legs;
  if (regs.empty()) return legs;
  name_addr from(from_text);
  name_addr to(to_text);
  int call_domain = calls.get(primary_row, col_domain).to_int();
  int account_domain = users.get(called_account, col_domain).to_int();
  // The fallback comes before the comparison, so the test below and the domain stored in each leg
  // use the same value.
  if (!account_domain) account_domain = user_domain(called_account);
  if (call_domain != account_domain) {
    // The three parameters come from the users row that the primary row's oext names, not from the
    // called account.
    int oext = calls.get(primary_row, col_oext).to_int();
    str first = users.get(oext, col_param1);
    str second = users.get(oext, col_param2);
    str third = users.get(oext, col_param3);
    str call_display = domains.get(call_domain, col_display);
    str account_display = domains.get(account_domain, col_display);
    str from_style = domains.get(account_domain, col_from_style);
    // An empty style leaves the name as the caller of this function gave it; the same holds for
    // the To below.
    if (!from_style.empty())
      from.set_display_name(
          expand_display_template(from_style, from.display_name(), call_display,
                                  account_display, first, second, third));
    str to_style = domains.get(account_domain, col_to_style);
    if (!to_style.empty())
      to.set_display_name(expand_display_template(to_style, to.display_name(),
                                                  call_display, account_display,
                                                  first, second, third));
  }
  str identity =
      identity_account ? user_name_addr(identity_account, str()) : str();
  // Must come before rebuild, as the rebuilt texts go both to the phone and into the new row.
  localise_user(from, call_domain);
  localise_user(to, call_domain);
  str from_out = from.rebuild();
  str to_out = to.rebuild();
  str codecs = get_extension_setting(called_account, col_codecs);
  bool codec_lock = get_setting(setting_codec_lock) == "true";
  str username = user_alias_name(called_account);
  str password = get_extension_setting(called_account, col_password);
  str primary_key = calls.get(primary_row, col_id);
  str lang = calls.get(primary_row, col_lang);
  str domain_text(account_domain, 1);
  str account_text(called_account, 1);
  for (int reg : regs) {
    str key = make_call_id();
    send_start_dialog(key, registrations.get(reg, col_contact), from_out,
                      to_out, str(), alert_info, identity, false, str(), str(),
                      str(), registrations.get(reg, col_callid), primary_key,
                      secure, username, password, picture, false, codecs,
                      codec_lock, analyse_dtmf);
    int row = call_create(key, from_out, to_out, secure, reference);
    // Without a row there is nothing to fill or return, so the result can hold fewer entries than
    // regs.
    if (!row) continue;
    calls.set(row, col_domain, domain_text, false, false);
    calls.set(row, col_extension, account_text, false, false);
    calls.set(row, col_picture, picture, false, false);
    calls.set(row, col_lang, lang, false, false);
    legs.insert(row);
  }
  // Sent once after the loop, when the new rows are already in place.
  phone_notices.notify_dialog_state(called_account, 0);
  return legs;
}
