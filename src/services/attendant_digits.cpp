// What the digits a caller keyed in the attendant's menu mean: the dial-by-
// name trigger, a menu key, a mailbox number, a complete extension number,
// or nothing yet; and which extensions the keys of dial by name match.
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/log.h"
#include "services/attendant.h"
#include "services/attendant_name_search.h"

namespace {

constexpr int menu_keys = 10;

// The three tables run in parallel: evaluate_digits takes input, prompt and code of one menu entry
// with the same index, so their order must stay the same.
const str* const input_columns[menu_keys] = {
    &col_input_0, &col_input_1, &col_input_2, &col_input_3, &col_input_4,
    &col_input_5, &col_input_6, &col_input_7, &col_input_8, &col_input_9};
const str* const prompt_columns[menu_keys] = {
    &col_prompt_0, &col_prompt_1, &col_prompt_2, &col_prompt_3, &col_prompt_4,
    &col_prompt_5, &col_prompt_6, &col_prompt_7, &col_prompt_8, &col_prompt_9};
const str* const code_columns[menu_keys] = {
    &col_code_0, &col_code_1, &col_code_2, &col_code_3, &col_code_4,
    &col_code_5, &col_code_6, &col_code_7, &col_code_8, &col_code_9};

const str language_prompt("lang");
const str pound_completion("pound");
const str pound_key("#");

bool begins_with(const str& text, const str& head) {
  return text.length() >= head.length() && text.left(head.length()) == head;
}

}  // namespace

// Returns true when the entry decides the result, having already rewritten digits. Otherwise it
// may set prefix, which it does not clear, so one flag gathers the answer over all ten entries.
bool attendant::match_menu_key(const str& input_column,
                               const str& prompt_column, const str& code_column,
                               const str& key, bool& prefix, str& result) {
  str input = attendant_column(input_column);
  if (input.empty()) return false;
  str code = attendant_column(code_column);
  if (input == digits) {
    if (!code.empty()) {
      digits = clean_phone_number(domain, code);
      result = str("r");
      return true;
    }
    if (attendant_column(prompt_column) == language_prompt) {
      str first = attendant_column(col_first_lang);
      str second = attendant_column(col_second_lang);
      // Switches between two languages: a call in the second goes to the first, and a call in any
      // other language, or none, goes to the second.
      str language = calls.get(row, col_lang) == second ? first : second;
      if (row) calls.set(row, col_lang, language, true, false);
      digits = str::null;
      result = str("l");
      return true;
    }
  }
  // The '#' is passed as key and not added to digits. An input of "12#" is thus met by digits "12"
  // and key "#".
  if (key == pound_key && input == digits + pound_key && !code.empty()) {
    digits = code;
    result = str("r");
    return true;
  }
  // An input equal to digits but with neither a code nor the language prompt also lands here and
  // counts as a prefix.
  if (begins_with(input, digits)) prefix = true;
  return false;
}

bool attendant::dial_allowed(const str& number) {
  str excluded = attendant_column(col_excluded);
  const str blank(" ");
  for (int i = 0;; ++i) {
    str word = excluded.word(i, blank);
    if (word.empty()) return true;
    // Whole words are compared: an excluded "12" does not keep "123" from being dialled.
    if (word == number) return false;
  }
}

// Tries the name trigger, the menu entries, the mailbox prefix and then the completion rule. A
// null result means more keys are needed. "c" means the number is complete, though target may be
// 0, which transfer_to_account turns into the not-existing state.
str attendant::evaluate_digits(const str& key) {
  // Cleared first so that a target found for fewer digits cannot outlive them.
  target = 0;
  if (digits.empty()) return str::null;
  str trigger = attendant_column(col_name_trigger);
  if (digits == trigger) return str("n");
  bool prefix = begins_with(trigger, digits);
  for (int k = 0; k < menu_keys; ++k) {
    str result;
    if (match_menu_key(*input_columns[k], *prompt_columns[k], *code_columns[k],
                       key, prefix, result))
      return result;
  }
  bool allowed = dial_allowed(digits);

  str mailbox_prefix = domains.get(domain, col_mb_prefix);
  bool mailbox = !mailbox_prefix.empty() && begins_with(digits, mailbox_prefix);
  str box = mailbox ? digits.substr(mailbox_prefix.length()) : str();
  if (mailbox && allowed) {
    if (domains.get(domain, col_voicemail).empty()) {
      target = find_account(domain, box, false);
      if (target) return str("m");
    } else if (log_enabled(log_app, 7)) {
      log_write(log_app, 7,
                str("Mailbox prefix ignored because external voicemail in use"),
                str::null);
    }
  }

  str completion = attendant_column(col_completion);
  if (completion.is_number()) {
    int length = completion.to_int();
    // The completion length counts the extension alone. With length 3 and a one-digit mailbox
    // prefix, four digits are awaited.
    if (mailbox) length += mailbox_prefix.length();
    if (digits.length() != length) return str::null;
    if (allowed) target = find_account(domain, digits, false);
    // While a menu input could still match, the number is held back even at full length; a '#'
    // then dials it through act_on_result.
    return prefix ? str::null : str("c");
  }
  if (completion == pound_completion) {
    if (key != pound_key) return str::null;
    if (allowed) target = find_account(domain, digits, false);
    return str("c");
  }
  // Without a completion rule the first account found wins: if "10" and "101" both exist, "10" is
  // taken at its second digit.
  if (allowed) {
    target = find_account(domain, digits, false);
    if (target) return str("c");
  }
  str domain_text(domain, 1);
  if (mailbox &&
      user_alias.select_prefix(col_domain, domain_text, col_name, box))
    return str::null;
  // No menu input and no alias can still match, so the caller hears at once that the number does
  // not exist instead of being left to key on.
  if (!prefix &&
      !user_alias.select_prefix(col_domain, domain_text, col_name, digits))
    return str("c");
  return str::null;
}

// Null asks for more keys, "c" reports one match in target or none with target 0, and "s" leaves
// several matches in choices.
str attendant::name_search_step() {
  str minimum = attendant_column(col_min_digits);
  if (minimum.is_number() && name_digits.length() < minimum.to_int())
    return str::null;
  std::map<int, str> found = attendant_name_search(config, domain, name_digits);
  if (found.empty()) {
    target = 0;
    return str("c");
  }
  if (found.size() == 1) {
    target = found.begin()->first;
    return str("c");
  }
  const str& first = found.begin()->second;
  for (const auto& match : found)
    if (match.second != first) return str::null;
  // The matches all have the same text, so further keys could not tell them apart and the caller
  // has to choose.
  choices = join_account_ids(found);
  return str("s");
}
