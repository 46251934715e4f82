// libFuzzer target: dial-plan entries. Lines: the trunk field, the pattern,
// the replacement, then the subject. Both conversions, the entry check
// (the same verdict twice; an accepted entry stays below the engine's step
// limit on the longest accepted subjects) and the substitution of the
// converted rule on the subject.
#include <cstring>

#include "callcontrol/dial_plan.h"
#include "foundation/regex.h"
#include "fuzz_check.h"

namespace {
str next_line(const uint8_t*& p, const uint8_t* end) {
  const uint8_t* nl =
      static_cast<const uint8_t*>(std::memchr(p, '\n', end - p));
  const uint8_t* stop = nl ? nl : end;
  str line(p, int(stop - p));
  p = nl ? nl + 1 : end;
  return line;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  str trunk = next_line(p, end);
  str pattern = next_line(p, end);
  str replacement = next_line(p, end);
  str subject(p, int(end - p));
  str regex = dial_pattern_to_regex(pattern);
  str converted = dial_replacement_to_regex(replacement);
  str verdict = dial_entry_refusal(trunk, pattern, replacement);
  fuzz_check(verdict == dial_entry_refusal(trunk, pattern, replacement),
             "the same verdict twice");
  if (!verdict.empty()) return 0;
  str rule = "!" + regex + "!" + converted + "!i";
  str host = "@" + str('h', 255);
  const str probes[] = {str('0', 64) + host, "+" + str('1', 63) + host,
                        str('9', 63) + "*" + host};
  regex_variables vars;
  vars['r'] = str("gw.example");
  for (const str& probe : probes) {
    long steps = 0;
    regex_substitute_counted(probe, rule, vars, regex_step_limit, true, steps);
    fuzz_check(steps <= regex_step_limit / 10,
               "an accepted entry stays below the step limit on the probes");
  }
  if (subject.length() <= 64 + 1 + 255)
    regex_substitute_with(subject, rule, vars);
  return 0;
}
