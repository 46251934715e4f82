// Regular expressions and wildcard patterns: a dial-plan evaluation, the
// worst cases of repeated repetitions (which set the work limit), and the
// wildcard lists of permission and busy-lamp checks.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/regex.h"
#include "foundation/str.h"
#include "foundation/wildcard.h"

namespace {

// About 20 dial-plan entries, each turned into "!pattern!replacement!i".
const char* dial_plan[][2] = {
    {"^911@.*", "911"},
    {"^112@.*", "112"},
    {"^\\*([0-9]+)@.*", "*\\1"},
    {"^([1-9][0-9]{2})@.*", "\\1"},
    {"^([1-9][0-9]{3})@.*", "\\1"},
    {"^0049([0-9]*)@.*", "+49\\1"},
    {"^00([1-9][0-9]*)@.*", "+\\1"},
    {"^0([1-9][0-9]*)@.*", "+49\\1"},
    {"^\\+1([2-9][0-9]{9})@.*", "1\\1"},
    {"^1([2-9][0-9]{2})([2-9][0-9]{6})@.*", "+1\\1\\2"},
    {"^011([0-9]*)@.*", "+\\1"},
    {"^9([0-9]{7})@.*", "\\1"},
    {"^8(.*)@(.*)", "\\1@\\2"},
    {"^(555|556)([0-9]{4})@.*", "\\1\\2"},
    {"^[2-9][0-9]{6}@.*", "+1212"},
    {"^\\+44([0-9]+)@.*", "0\\1"},
    {"^(.*)@pbx\\.example\\.com", "\\1"},
    {"^([0-9]+)#@.*", "\\1"},
    {"^7([0-9]*)@.*", "+1\\1"},
    {"^.*@.*", "default"},
};

void BM_dial_plan_evaluation(benchmark::State& state) {
  std::vector<str> rules;
  for (const auto& e : dial_plan)
    rules.push_back(str::format("!%S!%S!i", e[0], e[1]));
  str destination("12125551234@trunk.example.net");
  for (auto _ : state) {
    for (const str& rule : rules)
      benchmark::DoNotOptimize(regex_substitute(destination, rule));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("items = whole plans of 20 entries");
}
BENCHMARK(BM_dial_plan_evaluation);

void BM_typical_match(benchmark::State& state) {
  str ua("Yealink SIP-T46S 66.86.0.15");
  str pattern("SIP-T4[0-9]");
  for (auto _ : state) benchmark::DoNotOptimize(regex_match(ua, pattern, true));
}
BENCHMARK(BM_typical_match);

// Consecutive and nested repetitions with no possible match; the argument is
// the subject length. These show how fast the cost grows and where the work
// limit ends it.
void worst(benchmark::State& state, const char* pattern) {
  std::string subject(static_cast<size_t>(state.range(0)), 'a');
  str subj(subject.data(), static_cast<int>(subject.size()));
  str pat(pattern);
  for (auto _ : state) benchmark::DoNotOptimize(regex_match(subj, pat, false));
}
void BM_worst_two_stars(benchmark::State& s) { worst(s, "a*a*c"); }
void BM_worst_three_stars(benchmark::State& s) { worst(s, "a*a*a*c"); }
void BM_worst_four_stars(benchmark::State& s) { worst(s, "a*a*a*a*c"); }
void BM_worst_nested_group(benchmark::State& s) { worst(s, "(a*)*c"); }
void BM_worst_group_chain(benchmark::State& s) {
  worst(s, "(a|b)*(a|b)*(a|b)*c");
}
void BM_worst_ten_stars(benchmark::State& s) {
  worst(s, "a*a*a*a*a*a*a*a*a*a*c");
}
BENCHMARK(BM_worst_two_stars)->Arg(32)->Arg(64);
BENCHMARK(BM_worst_three_stars)->Arg(32)->Arg(64);
BENCHMARK(BM_worst_four_stars)->Arg(32)->Arg(64);
BENCHMARK(BM_worst_nested_group)->Arg(32)->Arg(64);
BENCHMARK(BM_worst_group_chain)->Arg(32)->Arg(64);
BENCHMARK(BM_worst_ten_stars)->Arg(32)->Arg(64);

void BM_wildcard(benchmark::State& state, const char* pattern,
                 const char* subject) {
  str p(pattern), subj(subject);
  for (auto _ : state) benchmark::DoNotOptimize(wildcard_match(subj, p));
}
BENCHMARK_CAPTURE(BM_wildcard, two_stars_hit, "*30*9", "+49-30-1234567-89");
BENCHMARK_CAPTURE(BM_wildcard, three_stars_miss, "*1*2*x",
                  "12121212121212121212");
BENCHMARK_CAPTURE(BM_wildcard, dial_run, "+49%", "+49-30-1234567-8901");
BENCHMARK_CAPTURE(BM_wildcard, plain_list_entry, "40[0-9]", "405");

}  // namespace

BENCHMARK_MAIN();
