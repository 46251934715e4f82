/*
 * Stores extension settings together with the work that some columns bring along, and answers
 * language and call-count questions for accounts. A write passes through a column-specific step
 * that may normalise or refuse the value, then a comparison with the stored value, then the save
 * and its follow-up actions. MAC addresses also live in the macs table and wake-up times as
 * bookings behind call_features, so both are brought in line before the column itself is written.
 */
#include "callcontrol/extension_settings.h"

#include <vector>

#include "callcontrol/feature_entries.h"
#include "callcontrol/phone_entries.h"
#include "callcontrol/registration_queries.h"
#include "callcontrol/voicemail_entries.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "config/time_zones.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/log.h"

namespace {

// Bookings are cancelled by account and purpose, so this keeps a callback booked for the same
// account out of reach of a wake-up change.
const str purpose_wakeup("wakeup");

// Upper-case hex digits of each blank-separated word; words left empty are
// dropped.
std::vector<str> mac_addresses(const str& value) {
  std::vector<str> out;
  for (int i = 0;; i++) {
    str word = value.field(i, ' ');
    if (word.empty()) break;
    // Separators vanish and letters become upper case: "00-1a:2b" gives "001A2B".
    str mac;
    for (int j = 0; j < word.length(); j++) {
      char c = char(word[j]);
      if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
      if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) mac += c;
    }
    if (!mac.empty()) out.push_back(mac);
  }
  return out;
}

// Rebinds the account's macs rows; false (logged, nothing changed) when an
// account of another domain holds one of the addresses. v becomes the
// stored form.
bool bind_macs(int account, const str& value, str& v) {
  // An empty value, "*" and "?" carry no address: the list stays empty, v keeps the text as typed,
  // and the account's old rows are removed without new ones.
  std::vector<str> list;
  if (!(value.empty() || value == "*" || value == "?"))
    list = mac_addresses(value);
  int domain = user_domain(account);
  // Every address is checked before the first row changes, so a refusal leaves the table as it
  // was. Rows without a user, or held within the same domain, do not block.
  for (const str& mac : list) {
    for (int row : macs.select(col_adr, mac, table::all, 0, false)) {
      int holder = macs.get(row, col_user).to_int();
      if (holder && user_domain(holder) != domain) {
        if (log_enabled(log_general, 3))
          log_write(
              log_general, 3,
              str::format("MAC %s already used in different domain", &mac),
              str::null);
        return false;
      }
    }
  }
  if (!list.empty()) {
    str joined;
    for (const str& mac : list) {
      if (!joined.empty()) joined += ' ';
      joined += mac;
    }
    v = joined;
  }
  str who(account, 1);
  for (int row : macs.select(col_user, who, table::all, 0, false))
    macs.delete_row(row);
  for (const str& mac : list) {
    int row = macs.new_row(false);
    macs.set(row, col_adr, mac, false, false);
    macs.set(row, col_user, who, false, false);
  }
  return true;
}

// "H:MM" of a typed wake-up time ("7:5", "730", "0730").
str normalise_wakeup(const str& value) {
  // "7:5" becomes "7:05", and "730" and "0730" both become "7:30", so one time has one stored form
  // and the comparison in set_extension_setting recognises it. Expects text that valid_wakeup_time
  // has accepted.
  str hour = value.field(0, ':');
  str minute = value.field(1, ':');
  if (minute.empty()) {
    if (value.length() == 3) {
      hour = value.left(1);
      minute = value.right(2);
    } else {
      hour = value.left(2);
      minute = value.right(2);
    }
  }
  str minutes(minute.to_int(), 2);
  return str::format("%d:%s", hour.to_int(), &minutes);
}

}  // namespace

bool valid_wakeup_time(const str& text) {
  int n = text.length();
  int colon = -1;
  for (int i = 0; i < n; i++) {
    char c = char(text[i]);
    // Only the first colon is accepted; a second one falls into the branch below and fails as a
    // non-digit.
    if (c == ':' && colon < 0) {
      colon = i;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  int hour = 0, minute = 0;
  if (colon >= 0) {
    int minute_digits = n - colon - 1;
    if (colon < 1 || colon > 2 || minute_digits < 1 || minute_digits > 2)
      return false;
    hour = text.left(colon).to_int();
    minute = text.substr(colon + 1).to_int();
  } else {
    if (n != 3 && n != 4) return false;
    // The last two digits are the minutes: "730" is 7 and 30, while "2460" gives hour 24 and is
    // refused.
    hour = text.left(n - 2).to_int();
    minute = text.right(2).to_int();
  }
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

void set_extension_setting(int account, const str& column, const str& value) {
  if (!is_extension_account(account)) return;
  int x = users.get(account, col_id).to_int();
  str v = value;
  if (column == col_cell_dis) {
    extensions.set(x, col_cell, clean_phone_number(user_domain(account), value),
                   false, false);
  } else if (column == col_mac) {
    if (!bind_macs(account, value, v)) return;
  } else if (column == col_dnd || column == col_agent_login) {
    // Adds an entry such as "dt:1700000000" for do-not-disturb switched on, or "lf:" and the time
    // for an agent logged out. This happens before the comparison below, so setting the same value
    // again is recorded too.
    str history = extensions.get(x, col_login_stat);
    if (!history.empty()) history += ' ';
    history +=
        str::format("%c%c:%u", column == col_dnd ? 'd' : 'l',
                    value == "true" ? 't' : 'f', unsigned(now_seconds()));
    extensions.set(x, col_login_stat, history, false, false);
  } else if (column == col_wakeup) {
    if (!value.empty() && !valid_wakeup_time(value)) {
      if (log_enabled(log_app, 3)) {
        str name = user_at_domain(account);
        log_write(log_app, 3,
                  str::format("Wakeup: Invalid time %s for %s", &value, &name),
                  str::null);
      }
      return;
    }
    if (!value.empty()) v = normalise_wakeup(value);
    // The column still holds the old time here, which tells whether a booking needs cancelling. An
    // empty new value cancels without booking again.
    if (!extensions.get(x, col_wakeup).empty())
      call_features.wakeup_cancel(account, purpose_wakeup);
    if (!v.empty())
      call_features.wakeup_schedule(
          call_features.wakeup_next_time(v, account_time_zone(account)),
          account, purpose_wakeup, str::null, str::null);
  }
  // An unchanged value ends here, without a save and without the follow-up actions below.
  if (extensions.get(x, column) == v) return;
  extensions.set(x, column, v, true, true);
  if (column == col_password)
    for_each_valid_registration(account);
  else if (column == col_cfr)
    voicemail_calls.send_extension_status_email(account);
  else if (column == col_cfa || column == col_dnd || column == col_agent_login)
    phone_notices.refresh_profile_buttons(account);
}

str domain_audio_language(int domain) {
  str lang = domains.get(domain, col_lang_audio);
  if (lang.empty()) lang = get_setting(setting_language_audio);
  if (lang.empty()) lang = lang_en;
  return lang;
}

str domain_tone_language(int domain) {
  str lang = domains.get(domain, col_lang_tones);
  if (lang.empty()) lang = get_setting(setting_language_tones);
  if (lang.empty()) lang = lang_en;
  return lang;
}

// The fallback follows the domain passed in, which is not checked against the account's own.
str account_audio_language(int account, int domain) {
  str lang = get_extension_setting(account, col_lang_audio);
  if (!lang.empty()) return lang;
  return domain_audio_language(domain);
}

// The column holds the account as decimal text, the form accept_caller writes.
int count_extension_calls(int account) {
  return calls.count(col_extension, str(account, 1));
}

int count_connected_extension_calls(int account) {
  return calls.count2(col_extension, str(account, 1), col_state, c_connected);
}
