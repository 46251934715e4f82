// Cost of the text readers against input size on the inputs that used to
// cost far more than their size: 1 KB, 10 KB, 100 KB and 1 MB. The time per
// byte stays flat when the cost is linear (the Big-O line of each family
// should read O(N)).
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/str.h"
#include "foundation/text_util.h"
#include "foundation/wildcard.h"
#include "foundation/xml.h"

namespace {

void sizes(benchmark::internal::Benchmark* b) {
  for (int n : {1 << 10, 10 << 10, 100 << 10, 1 << 20}) b->Arg(n);
  b->Complexity(benchmark::oN);
}

// A text of nothing but "&": every one opens an entity that never ends.
void xml_unescape_ampersands(benchmark::State& state) {
  int n = int(state.range(0));
  str text(std::string(n, '&').c_str());
  for (auto _ : state) benchmark::DoNotOptimize(xml_unescape(text));
  state.SetComplexityN(n);
  state.SetBytesProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(xml_unescape_ampersands)->Apply(sizes);

// "&" followed by a long name: the look-ahead is the costly part.
void xml_unescape_entities(benchmark::State& state) {
  int n = int(state.range(0));
  std::string t;
  while (int(t.size()) < n) t += "&amp;&lt;&x";
  t.resize(n);
  str text(t.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(xml_unescape(text));
  state.SetComplexityN(n);
  state.SetBytesProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(xml_unescape_entities)->Apply(sizes);

// Two runs and a last byte that never comes: "*1*2" against "1" x n.
void wildcard_two_runs(benchmark::State& state) {
  int n = int(state.range(0));
  str subject(std::string(n, '1').c_str());
  str pattern("*1*2");
  for (auto _ : state)
    benchmark::DoNotOptimize(wildcard_match(subject, pattern));
  state.SetComplexityN(n);
  state.SetBytesProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(wildcard_two_runs)->Apply(sizes);

// Ten runs of "*" then "x" against "a" x n (pattern length stays fixed).
void wildcard_many_runs(benchmark::State& state) {
  int n = int(state.range(0));
  str subject(std::string(n, 'a').c_str());
  str pattern((std::string(10, '*') + "x").c_str());
  for (auto _ : state)
    benchmark::DoNotOptimize(wildcard_match(subject, pattern));
  state.SetComplexityN(n);
  state.SetBytesProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(wildcard_many_runs)->Apply(sizes);

std::string words(int n) {
  std::string t;
  while (int(t.size()) < n) t += "telephone exchange trunk ";
  t.resize(n);
  return t;
}

void wrap_text_words(benchmark::State& state) {
  int n = int(state.range(0));
  str text(words(n).c_str());
  for (auto _ : state) benchmark::DoNotOptimize(wrap_text(text, 75));
  state.SetComplexityN(n);
  state.SetBytesProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(wrap_text_words)->Apply(sizes);

void wrap_paragraphs_words(benchmark::State& state) {
  int n = int(state.range(0));
  str text(words(n).c_str());
  for (auto _ : state) benchmark::DoNotOptimize(wrap_paragraphs(text, 72));
  state.SetComplexityN(n);
  state.SetBytesProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(wrap_paragraphs_words)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
