// The state text of one button by its type.
#include "provisioning/button_states.h"

#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/constants.h"
#include "provisioning/button_fields.h"
#include "provisioning/feature_calls.h"

namespace {

// Values of the type column that button_state_text tells apart; a type that matches none of them
// leaves just the key line and the closing empty line.
const str type_none("none");
const str type_speed("speed");
const str type_shared("shared");
const str type_extension("extension");
const str type_long("long");
const str type_queue("queue");
const str type_flag("flag");
const str type_park("park");
const str type_mwi("mwi");
const str type_dnd("dnd");
const str type_login("login");
const str type_redirect("redirect");
const str type_intercom("intercom");
const str type_blf("blf");
// A lamp word that the "blf" branch tests for; the two words after it are values of the action
// field.
const str word_pickup("pickup");
const str word_invite("invite");
const str word_message("message");

// The translation follows the language of the phone account's user, so one button may read
// differently on two phones. With the default translate entry the item word itself, such as "dnd",
// is the label.
str label_of(const str& item, int phone_account) {
  return provisioning_calls.translate(str(), item,
                                      user_language(phone_account));
}

// The code comes from the domain of the given account, so each caller passes the receiving phone's
// account and not the button's user.
str domain_code(int account, const str& column) {
  return domains.get(user_domain(account), column);
}

// One "letter=value" line; CR, LF and NUL in the value become blanks.
void append_line(str& out, char letter, const str& value, bool always) {
  // Without always an empty value leaves out the whole line, not just its text.
  if (value.empty() && !always) return;
  out += letter;
  out += '=';
  // The scan starts at the value and runs before the closing CR LF is added, so the line's own end
  // survives. A line break inside a value would otherwise begin a new letter=value line: a label
  // of "a", CR, LF, "k=5" stays one line with two blanks in the middle.
  int start = out.length();
  out += value;
  for (int i = start; i < out.length(); i++) {
    unsigned char c = out[i];
    if (c == '\r' || c == '\n' || c == '\0') out.set_char(i, ' ');
  }
  out += "\r\n";
}

// The key line is the one written even when empty; a button numbered 3 with no other field gives
// "k=3", CR LF and the empty line.
str fields_text(const button_fields& f) {
  str out;
  append_line(out, 'k', f.key, true);
  append_line(out, 'c', f.lamp, false);
  append_line(out, 'x', f.kind, false);
  append_line(out, 'i', f.party, false);
  append_line(out, 'b', f.direction, false);
  append_line(out, 'n', f.number, false);
  append_line(out, 'a', f.action, false);
  append_line(out, 'l', f.label, false);
  append_line(out, 'm', f.messages, false);
  append_line(out, 's', f.status, false);
  append_line(out, 'f', f.forward, false);
  append_line(out, 'd', f.name, false);
  // This empty line ends the button's text.
  out += "\r\n";
  return out;
}

// Overwrites number, label and action but leaves the lamp and the party fields, so a caller can
// set a lamp first and still make the button dial the parameter.
void invite_fields(const str& parameter, button_fields& f) {
  f.number = parameter;
  f.label = parameter;
  f.action = word_invite;
}

}  // namespace

// Has to agree with the branches of button_state_text that pass phone_account to a *_button_fields
// function: a new type of that sort belongs in both places.
bool button_type_uses_own_account(const str& type) {
  return type == type_dnd || type == type_login || type == type_redirect;
}

// "none" matches no branch of button_state_text and "speed" uses just the row's parameter, so
// neither depends on a call or an account setting.
bool button_type_is_static(const str& type) {
  return type == type_none || type == type_speed;
}

// The number is picked by the present setting: col_code_dndd while it is on, col_code_dnde
// otherwise. The text must therefore be built again after the setting changes, or the button keeps
// sending the earlier code.
void dnd_button_fields(int phone_account, button_fields& f) {
  if (get_extension_setting(phone_account, col_dnd) == str::t) {
    f.lamp = c_on;
    f.number = domain_code(phone_account, col_code_dndd);
  } else {
    f.number = domain_code(phone_account, col_code_dnde);
  }
  f.label = label_of(type_dnd, phone_account);
  f.action = word_message;
}

// Works like dnd_button_fields: the lamp is lit while logged in, and the number is then the logout
// code, else the login code.
void login_button_fields(int phone_account, button_fields& f) {
  if (get_extension_setting(phone_account, col_agent_login) == str::t) {
    f.lamp = c_on;
    f.number = domain_code(phone_account, col_code_agent_logout);
  } else {
    f.number = domain_code(phone_account, col_code_agent_login);
  }
  f.label = label_of(type_login, phone_account);
  f.action = word_message;
}

void redirect_button_fields(int phone_account, const str& parameter,
                            button_fields& f) {
  // The column counts as on when it holds any text, not just "true". While it is empty the
  // parameter is appended to the code: a code "*71" and a parameter "500" give "*71500". Once it
  // is set, the other code goes out alone.
  if (get_extension_setting(phone_account, col_cfa).empty()) {
    f.number = domain_code(phone_account, col_code_cfae) + parameter;
  } else {
    f.lamp = c_on;
    f.number = domain_code(phone_account, col_code_cfad);
  }
  f.label = label_of(type_redirect, phone_account);
  f.action = word_message;
}

// Sets the key, lets the one branch for the type fill the other fields, then turns them into text.
// An empty branch result is still valid text, since the key line is written anyway.
str button_state_text(int button, int phone_account) {
  button_fields f;
  f.key = buttons.get(button, col_number);
  str type = buttons.get(button, col_type);
  str parameter = buttons.get(button, col_parameter);
  // Own-account buttons have the user "0", so target is 0 for them and their branches use
  // phone_account instead.
  int target = buttons.get(button, col_user).to_int();
  if (type == type_shared) {
    shared_line_fields(button, f);
  } else if (type == type_extension) {
    target_state_fields(target, f, false);
  } else if (type == type_long || type == type_queue) {
    target_state_fields(target, f, true);
  } else if (type == type_flag) {
    service_flag_fields(target, f);
  } else if (type == type_park) {
    park_orbit_fields(target, f);
  } else if (type == type_mwi) {
    mwi_target_fields(target, f);
  } else if (type == type_dnd) {
    dnd_button_fields(phone_account, f);
  } else if (type == type_login) {
    login_button_fields(phone_account, f);
  } else if (type == type_redirect) {
    redirect_button_fields(phone_account, parameter, f);
  } else if (type == type_intercom) {
    str code = domain_code(phone_account, col_code_intercom);
    // Both parts are needed to dial; if either is missing the button gets its key line alone.
    if (!code.empty() && !parameter.empty()) {
      invite_fields(parameter, f);
      // Must follow invite_fields, which sets the number to the bare parameter. A code "*90" and a
      // parameter "41" give the number "*9041" while the label stays "41".
      f.number = code + parameter;
    }
  } else if (type == type_speed) {
    invite_fields(parameter, f);
  } else if (type == type_blf) {
    // Without a target there is no state to show, and the button then acts as a plain dial button
    // for its parameter.
    if (target) target_state_fields(target, f, false);
    // The number, label and action from target_state_fields stay only for a "pickup" lamp with the
    // setting on. In the other cases invite_fields replaces them and the lamp is kept.
    if (!(f.lamp == word_pickup && get_setting(setting_offer_pickup) == str::t))
      invite_fields(parameter, f);
  }
  return fields_text(f);
}
