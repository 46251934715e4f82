#include "provisioning/button_codes.h"

#include "callcontrol/extension_settings.h"
#include "callcontrol/shared_lines.h"
#include "callcontrol/voicemail_entries.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "provisioning/active_calls.h"
#include "provisioning/button_states.h"
#include "provisioning/presence.h"
#include "sip/name_addr.h"

namespace {

bool begins_with(const str& number, const str& code) {
  return !code.empty() && number.length() >= code.length() &&
         number.left(code.length()) == code;
}

bool equals_code(const str& number, const str& code) {
  return !code.empty() && number == code;
}

// The CO-line account of the name in the domain, 0 for none or another
// type.
int line_account(int domain, const str& name) {
  int account = find_account(domain, name, false);
  return users.get(account, col_type) == t_colines ? account : 0;
}

void auto_callback(int account) {
  if (count_extension_calls(account) == 0) extension_became_idle(account);
}

void switch_dnd(int account, bool on) {
  set_extension_setting(account, col_dnd, on ? str::t : str::f);
  if (!on) auto_callback(account);
  voicemail_calls.send_extension_status_email(account);
}

void switch_login(int account, bool in) {
  set_extension_setting(account, col_agent_login, in ? str::t : str::f);
  if (in) auto_callback(account);
  voicemail_calls.send_extension_status_email(account);
}

// CR, LF and NUL are dropped from the target.
void set_forward(int account, const str& target) {
  str clean;
  for (int i = 0; i < target.length(); i++) {
    unsigned char c = target[i];
    if (c != '\r' && c != '\n' && c != '\0') clean += char(c);
  }
  bool changed = get_extension_setting(account, col_cfa) != clean;
  // A changed cfa refreshes the buttons itself.
  set_extension_setting(account, col_cfa, clean);
  voicemail_calls.send_extension_status_email(account);
  if (!changed) refresh_profile_buttons(account);
}

struct domain_codes {
  str seize, unseize, dnde, dndd, login, logout, cfae, cfad;
  explicit domain_codes(int d)
      : seize(domains.get(d, col_code_seize)),
        unseize(domains.get(d, col_code_unseize)),
        dnde(domains.get(d, col_code_dnde)),
        dndd(domains.get(d, col_code_dndd)),
        login(domains.get(d, col_code_agent_login)),
        logout(domains.get(d, col_code_agent_logout)),
        cfae(domains.get(d, col_code_cfae)),
        cfad(domains.get(d, col_code_cfad)) {}
};

void act_on_code(int registration, int domain, int account, const str& number) {
  domain_codes c(domain);
  if (begins_with(number, c.seize)) {
    str line = number.substr(c.seize.length());
    unseize_line(domain, line);
    seize_line(domain, registration, line);
  } else if (begins_with(number, c.unseize)) {
    unseize_line(domain, number.substr(c.unseize.length()));
  } else if (equals_code(number, c.dnde) || equals_code(number, c.dndd)) {
    bool on = c.dnde == c.dndd
                  ? get_extension_setting(account, col_dnd) != str::t
                  : number == c.dnde;
    switch_dnd(account, on);
  } else if (equals_code(number, c.login) || equals_code(number, c.logout)) {
    bool in = c.login == c.logout
                  ? get_extension_setting(account, col_agent_login) == str::f
                  : number == c.login;
    switch_login(account, in);
  } else if (begins_with(number, c.cfae)) {
    set_forward(account, number.substr(c.cfae.length()));
  } else if (equals_code(number, c.cfad)) {
    set_forward(account, str());
  }
}

}  // namespace

void handle_button_code(int registration, const str& from, const str& to) {
  if (!registration || !registrations.row_exists(registration)) return;
  int domain = registrations.get(registration, col_domain).to_int();
  int account = registrations.get(registration, col_fuser).to_int();
  uri from_uri = name_addr(from).get_uri();
  if (!account || find_account(domain, from_uri.user(), false) != account) {
    if (log_enabled(log_app, 5))
      log_write(log_app, 5,
                str::format("Button code from %s dropped: not the "
                            "registration's account",
                            &from),
                str::null);
    return;
  }
  act_on_code(registration, domain, account, name_addr(to).get_uri().user());
}

void seize_line(int domain, int registration, const str& line_name) {
  int account = line_account(domain, line_name);
  if (!account) {
    if (log_enabled(log_app, 5))
      log_write(log_app, 5,
                str::format("Seize line: Cannot find line %s", &line_name),
                str::null);
    return;
  }
  int line = users.get(account, col_id).to_int();
  colines.set(line, col_user, registrations.get(registration, col_fuser), false,
              false);
  colines.set(line, col_ts, rtimestamp::now().to_hex(), false, false);
  notify_dialog_state(account, 0);
}

void unseize_line(int domain, const str& line_name) {
  int account = line_account(domain, line_name);
  if (account) release_line(users.get(account, col_id).to_int());
}
