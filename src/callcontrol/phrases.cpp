#include "callcontrol/phrases.h"

#include <climits>

#include "callcontrol/prompt_list.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/constants.h"
#include "foundation/date_text.h"

namespace {

constexpr int largest_spoken_number = 999999;
constexpr int seconds_per_day = 86400;

str number_file(int n) { return str::format("$a/bi_%d.wav", n); }

bool german_tens() { return get_setting(setting_language_audio) == lang_de; }

}  // namespace

bool is_speakable_char(char c) {
  return (c >= '0' && c <= '9') || c == '#' || c == '*' || c == '+' ||
         c == '-' || c == '.';
}

bool is_speakable(const str& text) {
  if (text.empty()) return false;
  for (int i = 0; i < text.length(); ++i)
    if (!is_speakable_char(char(text[i]))) return false;
  return true;
}

str spell_digits(const str& text) {
  str list;
  for (int i = 0; i < text.length(); ++i) {
    char c = char(text[i]);
    if (!is_speakable_char(c)) continue;
    if (!list.empty()) list += ' ';
    switch (c) {
      case '*': list += "$a/bi_star.wav"; break;
      case '#': list += "$a/bi_pound.wav"; break;
      case '+': list += "$a/bi_plus.wav"; break;
      case '-': list += "$a/bi_minus.wav"; break;
      case '.': list += "$a/bi_dot.wav"; break;
      default:
        list += "$a/bi_";
        list += c;
        list += c_wav;
    }
  }
  return list;
}

str say_phone_number(const str& number) {
  str list;
  if (number.length() == 11 && number[0] == '1') {
    add_prompt(list, spell_digits(number.substr(0, 4)));
    add_prompt(list, bi_space);
    add_prompt(list, spell_digits(number.substr(4, 3)));
    add_prompt(list, bi_space);
    add_prompt(list, spell_digits(number.substr(7)));
    return list;
  }
  str rest = number;
  while (rest.length() > 4) {
    add_prompt(list, spell_digits(rest.substr(0, 3)));
    add_prompt(list, bi_space);
    rest = rest.substr(3);
  }
  add_prompt(list, spell_digits(rest));
  return list;
}

str press_digit_prompt(int digit) {
  static const str* const prompts[] = {
      &c_press0, &c_press1, &c_press2, &c_press3, &c_press4,
      &c_press5, &c_press6, &c_press7, &c_press8, &c_press9};
  if (digit < 0 || digit > 9) return str::null;
  return *prompts[digit];
}

str say_press_key(const str& key) { return say_press_key_lang(key, str::null); }

str say_press_key_lang(const str& key, const str& language) {
  str name = key;
  if (key == "#")
    name = "pound";
  else if (key == "*")
    name = "star";
  if (language.empty()) return str::format("$a/bi_press_%s.wav", &name);
  return str::format("audio_%s/bi_press_%s.wav", &language, &name);
}

str say_number(int n) {
  str list;
  if (n < 0) {
    if (n == INT_MIN) return list;
    add_prompt(list, bi_minus);
    add_prompt(list, say_number(-n));
    return list;
  }
  if (n <= 23) return number_file(n);
  if (n <= 99) {
    int units = n % 10;
    int tens = n - units;
    if (german_tens()) {
      if (units == 1)
        add_prompt(list, "$a/bi_1n.wav");
      else if (units > 1)
        add_prompt(list, number_file(units));
      if (units > 0) add_prompt(list, "$a/mb_and.wav");
      add_prompt(list, number_file(tens));
    } else {
      add_prompt(list, number_file(tens));
      if (units > 0) add_prompt(list, number_file(units));
    }
    return list;
  }
  if (n <= 999) {
    int hundreds = n / 100;
    if (hundreds > 1) add_prompt(list, number_file(hundreds));
    add_prompt(list, "$a/bi_100.wav");
    if (n % 100 > 0) add_prompt(list, say_number(n % 100));
    return list;
  }
  if (n >= 2000 && n <= 2098) {
    add_prompt(list, "$a/bi_2000.wav");
    if (n > 2000) add_prompt(list, say_number(n - 2000));
    return list;
  }
  if (n > largest_spoken_number) return list;
  add_prompt(list, say_number(n / 1000));
  add_prompt(list, "$a/bi_1000.wav");
  if (n % 1000 > 0) add_prompt(list, say_number(n % 1000));
  return list;
}

str say_decimal(const str& text) {
  str whole = text.word(0, ".");
  str fraction = trim(text.word(1, "."), " \t");
  str list = say_number(whole.to_int());
  if (fraction.empty()) return list;
  add_prompt(list, "$a/bi_dot.wav");
  // A leading zero changes the amount ("05" is not "5"): speak each one,
  // unless the part is nothing but zeros.
  int zeros = 0;
  while (fraction[zeros] == '0') ++zeros;
  bool digits_follow = fraction[zeros] >= '1' && fraction[zeros] <= '9';
  if (digits_follow) {
    for (int i = 0; i < zeros; ++i) add_prompt(list, number_file(0));
    fraction = fraction.substr(zeros);
  }
  add_prompt(list, say_number(fraction.to_int()));
  return list;
}

str say_time(const str& text, const str& language) {
  int hours = text.word(0, ":").to_int();
  int minutes = text.word(1, ":").to_int();
  str list;
  if (language == lang_de) {
    add_prompt(list, say_number(hours));
    add_prompt(list, "$a/bi_oclock.wav");
    if (minutes > 0) add_prompt(list, say_number(minutes));
    return list;
  }
  int spoken_hour = hours == 0 ? 12 : hours > 12 ? hours - 12 : hours;
  add_prompt(list, say_number(spoken_hour));
  if (minutes == 0) {
    add_prompt(list, "$a/bi_oclock.wav");
  } else {
    if (minutes < 10) add_prompt(list, say_number(0));
    add_prompt(list, say_number(minutes));
  }
  add_prompt(list, hours > 11 ? str("$a/bi_pm.wav") : str("$a/bi_am.wav"));
  return list;
}

str say_time_field(const str& zone_time, const str& language) {
  return say_time(zone_time.word(3, " "), language);
}

str say_date_time(time_ms stamp, time_ms now, const str& language,
                  const str& zone_name) {
  static const str* const month_files = [] {
    static const str files[12] = {
        "$a/bi_jan.wav", "$a/bi_feb.wav", "$a/bi_mar.wav", "$a/bi_apr.wav",
        "$a/bi_may.wav", "$a/bi_jun.wav", "$a/bi_jul.wav", "$a/bi_aug.wav",
        "$a/bi_sep.wav", "$a/bi_oct.wav", "$a/bi_nov.wav", "$a/bi_dec.wav"};
    return files;
  }();
  unsigned stamp_seconds = unsigned(time_ms_to_seconds(stamp));
  unsigned now_seconds = unsigned(time_ms_to_seconds(now));
  str stamp_text = zone_time_text(stamp_seconds, zone_name);
  str now_text = zone_time_text(now_seconds, zone_name);
  str year = stamp_text.word(0, " ");
  str month = stamp_text.word(1, " ");
  str day = stamp_text.word(2, " ");

  int month_index = month.to_int() - 1;
  if (month_index < 0 || month_index > 11) month_index = 0;
  str spoken_time = say_time_field(stamp_text, language);
  str day_file = str::format("$a/bi_%dth.wav", day.to_int());

  str list;
  if (year != now_text.word(0, " ")) {
    add_prompt(list, month_files[month_index]);
    add_prompt(list, day_file);
    add_prompt(list, say_number(year.to_int()));
    add_prompt(list, bi_space);
    add_prompt(list, spoken_time);
    return list;
  }
  if (month == now_text.word(1, " ") && day == now_text.word(2, " ")) {
    add_prompt(list, "$a/bi_today.wav");
    add_prompt(list, spoken_time);
    return list;
  }
  str before = zone_time_text(now_seconds - seconds_per_day, zone_name);
  if (year == before.word(0, " ") && month == before.word(1, " ") &&
      day == before.word(2, " ")) {
    add_prompt(list, "$a/bi_yesterday.wav");
    add_prompt(list, spoken_time);
    return list;
  }
  add_prompt(list, month_files[month_index]);
  add_prompt(list, day_file);
  add_prompt(list, bi_space);
  add_prompt(list, spoken_time);
  return list;
}
