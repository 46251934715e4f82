#include "webadmin/button_actions.h"

#include "callcontrol/extension_settings.h"
#include "callcontrol/phone_entries.h"
#include "callcontrol/registration_queries.h"
#include "callcontrol/voicemail_entries.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/log.h"
#include "provisioning/button_profiles.h"
#include "web/http_request.h"

namespace {

// The profile exists and belongs to the domain (compared as text).
bool profile_of_domain(int profile, const str& domain) {
  return profile > 0 && button_lists.row_exists(profile) &&
         button_lists.get(profile, col_domain) == domain;
}

// The session's account when it lies in the session's domain (by its
// users row's domain as text, or by user_domain as a number); else 0.
int account_of_session(form_context& c, bool as_text) {
  int a = c.session.variable_int(str("id"));
  if (a <= 0 || !users.row_exists(a)) return 0;
  if (as_text) return users.get(a, col_domain) == c.domain ? a : 0;
  int d = c.domain.to_int();
  return d != 0 && user_domain(a) == d ? a : 0;
}

int personal_profile(int account) {
  return button_lists.find(col_user, str(account, 1));
}

// One "a" field of the save: button r gets position k.
void save_button(form_context& c, int profile, bool personal, int r,
                 const str& k) {
  str t = form_field(c.fields, (str("b") + str(r, 1)).c_str());
  str m = form_field(c.fields, (str("c") + str(r, 1)).c_str());
  str u(find_account(c.domain.to_int(), m, false), 1);
  str owner =
      r > 0 && buttons.row_exists(r) ? buttons.get(r, col_profile) : str();
  bool mine = r > 0 && owner == str(profile, 1);
  if (r == 0 || (personal && !mine)) {
    if (k.empty()) return;
    int b = buttons.new_row(false);
    buttons.set(b, col_number, k, false, false);
    buttons.set(b, col_type, t, false, false);
    buttons.set(b, col_parameter, m, false, false);
    buttons.set(b, col_user, u, false, false);
    buttons.set(b, col_line, m, false, false);
    buttons.set(b, col_profile, str(profile, 1), true, true);
    return;
  }
  if (!mine) {
    if (log_enabled(log_web, 5))
      log_write(log_web, 5, str("Invalid button reference"), str::null);
    return;
  }
  if (k.empty()) {
    buttons.delete_row(r);
    return;
  }
  buttons.set(r, col_number, k, false, false);
  buttons.set(r, col_type, t, false, false);
  buttons.set(r, col_user, u, false, false);
  buttons.set(r, col_line, m, false, false);
  buttons.set(r, col_parameter, m, true, true);
}

// The phones of every extension whose profile is p.
void resync_profile_users(int profile) {
  for (int x :
       extensions.select(col_profile, str(profile, 1), table::all, 0, false)) {
    int a = users.find2(col_id, str(x, 1), col_type, t_extensions);
    if (a != 0) resync_account_phones(a);
  }
}

}  // namespace

void resync_account_phones(int account) {
  for (int registration : user_registrations(account, str())) {
    phone_notices.send_phone_buttons(registration);
    voicemail_calls.send_event_to_registrations(
        account, registration, str("check-sync;reboot=false"), str(), str());
  }
}

void save_button_profile(form_context& c) {
  bool personal =
      c.session.level == level_user || form_field(c.fields, "mode") == "user";
  int profile = 0, account = 0;
  if (personal) {
    // Only an account of the session's domain gets a personal profile.
    account = account_of_session(c, false);
    if (account == 0) return;
    profile = personal_profile(account);
    if (profile == 0) {
      profile = button_lists.new_row(false);
      button_lists.set(profile, col_domain, c.domain, false, false);
      button_lists.set(profile, col_user, str(account, 1), true, true);
    }
    set_extension_setting(account, col_profile, str(profile, 1));
  } else {
    profile = form_field(c.fields, "button").to_int();
  }
  if (!profile_of_domain(profile, c.domain)) {
    if (log_enabled(log_web, 2))
      log_write(log_web, 2,
                str("Button profile not saved: it belongs to another domain"),
                str::null);
    return;
  }
  str name = form_field(c.fields, "name");
  if (!name.empty()) button_lists.set(profile, col_name, name, true, true);
  for (const auto& [field, value] : c.fields) {
    if (field.empty() || field[0] != 'a') continue;
    str rest = field.substr(1);
    if (!rest.is_number()) continue;
    save_button(c, profile, personal, rest.to_int(), value);
  }
  if (personal)
    resync_account_phones(account);
  else
    resync_profile_users(profile);
}

void select_button_profile(form_context& c) {
  int account = account_of_session(c, false);
  if (account == 0) return;
  int own = personal_profile(account);
  str chosen = form_field(c.fields, "profile");
  int q = chosen.to_int();
  if (q == own) return;
  // A shared profile of another domain would show its buttons here.
  if (q != 0 && !profile_of_domain(q, c.domain)) return;
  if (own != 0) delete_button_profile(own);
  set_extension_setting(account, col_profile, chosen);
  resync_account_phones(account);
}

void action_savebutton(form_context& c) { save_button_profile(c); }
void action_editbutton(form_context& c) { select_button_profile(c); }

void action_addbutton(form_context& c) {
  str name = trim(form_field(c.fields, "name"), str::lws);
  if (name.empty() || c.domain.to_int() <= 0) return;
  create_button_profile(c.domain.to_int(), name);
}

void action_bd(form_context& c) {
  int profile = c.value.to_int();
  if (profile_of_domain(profile, c.domain)) delete_button_profile(profile);
}

void action_bc(form_context& c) {
  int profile = c.value.to_int();
  if (!profile_of_domain(profile, c.domain)) return;
  str original = button_lists.get(profile, col_name), copy("Copy");
  str name = str::format("%s (%s)", &original, &copy);
  for (int n = 2; button_lists.find(col_name, name) != 0; ++n)
    name = str::format("%s (%s %d)", &original, &copy, n);
  copy_button_profile(profile, name);
}

void action_checksync(form_context& c) {
  int account = account_of_session(c, true);
  int registration = c.value.to_int();
  if (account == 0 || registration <= 0) return;
  // Only a phone of the account itself.
  if (user_registrations(account, str()).count(registration) == 0) return;
  voicemail_calls.send_event_to_registrations(account, registration,
                                              str("check-sync"), str(), str());
}
