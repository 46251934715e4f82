// Dial by name over the extensions of a domain.
#include "services/attendant_name_search.h"

#include <set>

#include "config/account_lookups.h"
#include "config/schema.h"

namespace {

// The keypad digit of one byte.
char keypad_digit(unsigned char c) {
  // Folding to lower case first lets one table of 26 letters serve both cases.
  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
  if (c == '0' || (c >= '2' && c <= '9')) return static_cast<char>(c);
  if (c < 'a' || c > 'z') return '1';
  // Indexed by the distance from 'a': 'c' is entry 2 and gives '2', 's' is entry 18 and gives '7'.
  // The range test above keeps the index within 0 to 25.
  static const char letters[] = "22233344455566677778889999";
  return letters[c - 'a'];
}

// Empty keys match every name, even an empty one.
bool keys_start(const str& digits, const str& keys) {
  return digits.length() >= keys.length() && digits.left(keys.length()) == keys;
}

}  // namespace

// "Bob 2" becomes "26212", the blank giving the 1.
str name_to_keypad_digits(const str& text) {
  str out;
  for (int i = 0; i < text.length(); ++i) out += keypad_digit(text[i]);
  return out;
}

// The exclusion list is read once into a set, and the alias of an account is looked up only after
// its name has matched.
std::map<int, str> attendant_name_search(int config, int domain,
                                         const str& keys) {
  std::set<str> excluded;
  if (config) {
    str list = attendants.get(config, col_excluded);
    const str blank(" ");
    for (int i = 0;; ++i) {
      str word = list.word(i, blank);
      if (word.empty()) break;
      excluded.insert(word);
    }
  }
  std::map<int, str> found;
  for (int account : users.select2(col_domain, str(domain, 1), col_type,
                                   t_extensions, table::all, 0, false)) {
    // The id column of the users row holds the row number in the extensions table, where the names
    // are kept; the result is still keyed by the users row.
    int row = users.get(account, col_id).to_int();
    str first = name_to_keypad_digits(extensions.get(row, col_first_name));
    str match;
    if (keys_start(first, keys)) {
      match = first;
    } else {
      // The last name is tried only when the first name fails, so an account matching on both is
      // listed with its first name.
      str last = name_to_keypad_digits(extensions.get(row, col_display_name));
      if (!keys_start(last, keys)) continue;
      match = last;
    }
    if (!excluded.empty() && excluded.count(user_alias_name(account))) continue;
    found[account] = match;
  }
  return found;
}

str join_account_ids(const std::map<int, str>& matches) {
  str out;
  for (const auto& m : matches) {
    if (!out.empty()) out += ' ';
    out += str(m.first, 1);
  }
  return out;
}
