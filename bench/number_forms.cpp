// Number forms on every new call and trunk leg: the global and local forms,
// the trunk's number style, a SIP URI from a dialled text, and the caller
// address a trunk presents with a remote_party list of 20 words.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "callcontrol/global_number.h"
#include "callcontrol/trunk_numbers.h"
#include "config/global_number.h"
#include "config/schema.h"

namespace {

// Counts the closing "*" word as well, so the loop in the fixture writes one word fewer.
constexpr int remote_party_words = 20;

// One domain, one trunk and one extension, 201, in tables set up inside a temporary directory that
// is the working directory for the object's whole life.
struct fixture {
  std::string path, old;
  int domain = 0, trunk = 0;
  fixture() {
    char t[] = "/tmp/bench_numbers_XXXXXX";
    path = mkdtemp(t);
    char buf[4096];
    // Kept so that the destructor can leave the temporary directory before deleting it.
    old = getcwd(buf, sizeof buf);
    if (chdir(path.c_str()) != 0) std::abort();
    config_tables_setup();
    global_number_formatter = format_global_number;
    domain = domains.new_row(false);
    domains.set(domain, col_name, str("pbx.example.com"), false, false);
    domains.set(domain, col_country_code, str("1"), false, false);
    domains.set(domain, col_area_code, str("212"), true, false);
    trunk = trunks.new_row(false);
    trunks.set(trunk, col_name, str("Carrier"), false, false);
    trunks.set(trunk, col_domain, str(domain, 1), false, false);
    trunks.set(trunk, col_glob, str("nanpa"), false, false);
    trunks.set(trunk, col_reg_registrar, str("sip.carrier.example"), false,
               false);
    str words;
    // Words run from "300:2125550110" (i = 0) to "318:2125550128" (i = 18). The suffix 10 + i has
    // to stay at two digits for the numbers to keep ten.
    for (int i = 0; i < remote_party_words - 1; i++)
      words += str::format("%d:21255501%d ", 300 + i, 10 + i);
    words += "*:2125550100";
    trunks.set(trunk, col_remote_party, words, true, false);
    // The user and its alias name each other by row number, so both rows must exist before either
    // is filled.
    int u = users.new_row(false);
    int a = user_alias.new_row(false);
    users.set(u, col_type, t_extensions, false, false);
    users.set(u, col_alias, str(a, 1), false, false);
    users.set(u, col_domain, str(domain, 1), true, false);
    user_alias.set(a, col_user, str(u, 1), false, false);
    user_alias.set(a, col_domain, str(domain, 1), false, false);
    user_alias.set(a, col_name, str("201"), true, false);
  }
  ~fixture() {
    if (chdir(old.c_str()) != 0) std::abort();
    std::system(("rm -rf " + path).c_str());
  }
};

// Built on the first call, which each benchmark makes ahead of its timed loop, then shared by all
// of them and destroyed at exit.
fixture& setup() {
  static fixture f;
  return f;
}

void global_form_of_a_local_number(benchmark::State& state) {
  fixture& f = setup();
  str number("4561234");
  for (auto _ : state)
    benchmark::DoNotOptimize(to_global_number(f.domain, number));
}
BENCHMARK(global_form_of_a_local_number);

void local_form_of_a_global_number(benchmark::State& state) {
  fixture& f = setup();
  str number("+12125551234");
  for (auto _ : state)
    benchmark::DoNotOptimize(to_local_number(f.domain, number));
}
BENCHMARK(local_form_of_a_global_number);

void trunk_style_of_a_global_number(benchmark::State& state) {
  fixture& f = setup();
  // Country code 49 against the domain's 1, so this number is foreign to the domain.
  str number("+4930123456");
  for (auto _ : state)
    benchmark::DoNotOptimize(normalise_number(f.trunk, number));
}
BENCHMARK(trunk_style_of_a_global_number);

void sip_uri_from_a_dialled_number(benchmark::State& state) {
  fixture& f = setup();
  // Has the area code but no country code. Turning the URI into text is part of the measured time.
  str number("2125551234");
  for (auto _ : state)
    benchmark::DoNotOptimize(make_sip_uri(number, f.domain).to_string());
}
BENCHMARK(sip_uri_from_a_dialled_number);

void presented_address_over_twenty_words(benchmark::State& state) {
  fixture& f = setup();
  // Extension 201 has no word of its own in the trunk's list, which names 300 to 318 and "*".
  str from("\"Ann\" <sip:201@pbx.example.com>;tag=1");
  for (auto _ : state)
    benchmark::DoNotOptimize(
        trunk_presented_address(f.domain, f.trunk, false, from));
}
BENCHMARK(presented_address_over_twenty_words);

}  // namespace

BENCHMARK_MAIN();
