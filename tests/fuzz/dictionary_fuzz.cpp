// libFuzzer target: the dictionary reader on random tab-separated text, then
// lookups. Properties: no crash, and every translation that a record of a
// language in the header defines (the last record of a key wins) is found
// by its own section, item and language.
#include <map>
#include <tuple>
#include <vector>

#include "config/csv.h"
#include "foundation/log.h"
#include "fuzz_check.h"
#include "web/dictionary.h"

namespace {

str lower(const str& s) {
  str out = s;
  for (int i = 0; i < out.length(); ++i)
    if (out[i] >= 'A' && out[i] <= 'Z') out.set_char(i, char(out[i] + 32));
  return out;
}

str as_str(const std::string& s) { return str(s.data(), int(s.size())); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  log_up = false;
  dictionary_clear();
  str text(data, int(size));
  dictionary_parse(text);
  // The same reading, kept here by name.
  std::map<std::tuple<std::string, std::string, std::string>, str> defined;
  str rest = text;
  str header = csv_next_line(rest, '\t');
  std::vector<str> languages;
  csv_next_field(header, '\t');
  csv_next_field(header, '\t');
  while (!header.empty()) {
    str l = csv_next_field(header, '\t');
    if (!l.empty()) languages.push_back(l);
  }
  str section;
  while (!rest.empty()) {
    str record = csv_next_line(rest, '\t');
    str s = csv_next_field(record, '\t');
    if (!s.empty()) section = s;
    str item = csv_next_field(record, '\t');
    if (item.empty()) continue;
    for (const str& l : languages) {
      str t = csv_next_field(record, '\t');
      if (!t.empty())
        defined[{fuzz_text(lower(section)), fuzz_text(lower(item)),
                 fuzz_text(lower(l))}] = t;
    }
  }
  for (auto& [key, translation] : defined) {
    // An item holding "#" may name another entry first; skip those.
    if (std::get<1>(key).find('#') != std::string::npos) continue;
    str found =
        lookup_dictionary(as_str(std::get<0>(key)), as_str(std::get<1>(key)),
                          as_str(std::get<2>(key)));
    fuzz_check(found == translation, "a defined translation is found");
  }
  return 0;
}
