// Sending button state texts to the phones that show them.
#include <vector>

#include "callcontrol/instant_messages.h"
#include "callcontrol/registration_queries.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "provisioning/button_profiles.h"
#include "provisioning/button_states.h"
#include "provisioning/web_waits.h"

namespace {

const str subject_buttons("buttons");
const str type_intercom("intercom");

bool built_per_receiver(const str& type) {
  return button_type_uses_own_account(type) || type == type_intercom;
}

// The accounts that show the profile: its owner, else every extension
// account whose profile setting names it, ascending.
std::vector<int> profile_receivers(int profile) {
  std::vector<int> out;
  int owner = button_lists.get(profile, col_user).to_int();
  if (owner) {
    out.push_back(owner);
    return out;
  }
  row_set accounts;
  for (int ext :
       extensions.select(col_profile, str(profile, 1), table::all, 0, false)) {
    int account = users.find2(col_id, str(ext, 1), col_type, t_extensions);
    if (account) accounts.insert(account);
  }
  out.assign(accounts.begin(), accounts.end());
  return out;
}

bool asks_for_buttons(int account) {
  for (int row : user_registrations(account, str()))
    if (registrations.get(row, col_buttons) == str::t) return true;
  return false;
}

void send_text(int account, const str& text) {
  send_instant_message(account, account, text, c_application_buttons,
                       subject_buttons);
}

}  // namespace

void send_phone_buttons(int registration) {
  int account = registrations.get(registration, col_fuser).to_int();
  int profile = button_profile_of(account);
  if (!profile) return;
  str text;
  for (int button :
       buttons.select(col_profile, str(profile, 1), table::all, 0, false))
    text += button_state_text(button, account);
  if (!text.empty()) send_text(account, text);
}

void send_button_state(int button, bool force) {
  str type = buttons.get(button, col_type);
  if (!force && button_type_is_static(type)) return;
  int profile = buttons.get(button, col_profile).to_int();
  if (!profile) return;
  bool per_receiver = built_per_receiver(type);
  str shared_text;
  if (!per_receiver) shared_text = button_state_text(button, 0);
  for (int receiver : profile_receivers(profile)) {
    if (!asks_for_buttons(receiver)) continue;
    send_text(receiver,
              per_receiver ? button_state_text(button, receiver) : shared_text);
  }
}

void refresh_profile_buttons(int account) {
  int profile = button_profile_of(account);
  if (!profile) return;
  for (int button : buttons.select2(col_profile, str(profile, 1), col_user,
                                    str("0"), table::all, 0, false))
    if (button_type_uses_own_account(buttons.get(button, col_type)))
      send_button_state(button, false);
  notify_state_change(account);
  notify_call_state_change();
}
