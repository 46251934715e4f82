#include "web/dictionary.h"

#include <vector>

#include "config/csv.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "web/embedded_files.h"

std::map<str, int> dictionary_sections;
std::map<str, int> dictionary_items;
std::map<str, int> dictionary_languages;
std::map<uint64_t, str> dictionary;

namespace {

int intern(std::map<str, int>& names, const str& name) {
  str key = to_lower(name);
  auto it = names.find(key);
  if (it != names.end()) return it->second;
  int number = static_cast<int>(names.size());
  names.emplace(key, number);
  return number;
}

bool lookup(const str& section, const str& item, const str& language,
            str& out) {
  auto it = dictionary.find(dictionary_key(section, item, language));
  if (it == dictionary.end()) return false;
  out = it->second;
  return true;
}

}  // namespace

uint64_t dictionary_key(const str& section, const str& item,
                        const str& language) {
  uint64_t s = intern(dictionary_sections, section) & dictionary_field_mask;
  uint64_t i = intern(dictionary_items, item) & dictionary_field_mask;
  uint64_t l = intern(dictionary_languages, language) & dictionary_field_mask;
  return s << (2 * dictionary_field_bits) | i << dictionary_field_bits | l;
}

str dictionary_parse(const str& text) {
  const char tab = '\t';
  str rest = text;
  str header = csv_next_line(rest, tab);
  csv_next_field(header, tab);
  csv_next_field(header, tab);
  std::vector<str> languages;
  while (!header.empty()) {
    str cell = csv_next_field(header, tab);
    if (!cell.empty()) languages.push_back(cell);
  }
  str joined;
  for (const str& l : languages) {
    if (!joined.empty()) joined += ' ';
    joined += l;
  }
  str section;
  while (!rest.empty()) {
    str record = csv_next_line(rest, tab);
    str s = csv_next_field(record, tab);
    if (!s.empty()) section = s;
    str item = csv_next_field(record, tab);
    if (item.empty()) continue;
    for (const str& l : languages) {
      str translation = csv_next_field(record, tab);
      uint64_t key = dictionary_key(section, item, l);
      if (!translation.empty()) dictionary[key] = translation;
    }
  }
  return joined;
}

void load_dictionary() {
  str languages = dictionary_parse(web_file(str("dict.txt")));
  set_setting(setting_languages_web, languages, true);
}

void dictionary_clear() {
  dictionary_sections.clear();
  dictionary_items.clear();
  dictionary_languages.clear();
  dictionary.clear();
}

str lookup_dictionary(const str& section, const str& item,
                      const str& language) {
  str hs = item.field(0, '#');
  str hi = item.field(1, '#');
  str out;
  if (lookup(section, item, language, out)) return out;
  if (!hi.empty() && lookup(hs, hi, language, out)) return out;
  if (lookup(str::null, item, language, out)) return out;
  if (lookup(section, item, lang_en, out)) return out;
  if (lookup(str::null, item, lang_en, out)) return out;
  if (!hi.empty() && lookup(hs, hi, lang_en, out)) return out;
  if (log_enabled(log_web, 5))
    log_write(log_web, 5,
              str::format("Dictionary: Item %s %s %s not found", &section,
                          &item, &language),
              str::null);
  return str();
}

str translate(const str& section, const str& item, const str& language) {
  return lookup_dictionary(section, item,
                           language.empty() ? lang_en : language);
}

void select_language(const str& list, const str& wanted, str& out) {
  for (int i = 0;; i++) {
    str entry = list.field(i, ' ');
    if (entry.empty()) break;
    if (entry == wanted) {
      out = wanted;
      return;
    }
  }
  out = list.field(0, ' ');
}
