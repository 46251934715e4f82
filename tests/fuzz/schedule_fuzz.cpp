// libFuzzer target: the schedule tests of the service flags on any texts
// (the weekday and holiday columns come from imported documents). The
// input is split at the first NUL into a time text and a list. Properties:
// no crash, no sanitizer report; the answers do not depend on runs of
// blanks between the list's entries.
#include <string>

#include "features/service_flags.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find('\0');
  std::string time_text =
      cut == std::string::npos ? "2026 12 28 10:00:00 2" : input.substr(0, cut);
  std::string list = cut == std::string::npos ? input : input.substr(cut + 1);
  str t(time_text.data(), int(time_text.size()));
  str l(list.data(), int(list.size()));
  bool outside = schedule_outside_ranges(t, l);
  bool holiday = schedule_holiday_match(t, l);
  std::string spaced;
  for (char c : list) {
    spaced += c;
    if (c == ' ') spaced += ' ';
  }
  str s(spaced.data(), int(spaced.size()));
  fuzz_check(schedule_outside_ranges(t, s) == outside,
             "runs of blanks count as one between ranges");
  fuzz_check(schedule_holiday_match(t, s) == holiday,
             "runs of blanks count as one between holidays");
  service_flag_in_schedule(t, l, l, l, l, l, l, l, l);
  return 0;
}
