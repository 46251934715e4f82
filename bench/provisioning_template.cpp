// Plug-and-play generation for a hall of phones: pnp_template of the
// built-in template for 1 and 4 bound accounts with an address book of 100
// entries, pnp_find_entry over 50 entries, pnp_name_matches and the
// ring-tone substitution. The counter "bytes" is the output size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "config/schema.h"
#include "config/settings.h"
#include "foundation/braces.h"
#include "foundation/run_locks.h"
#include "provisioning/plug_and_play.h"
#include "provisioning/pnp_template.h"
#include "web/embedded_files.h"

namespace {

struct fixture {
  std::vector<int> accounts;
  str text;
  fixture() {
    char t[] = "/tmp/bench_pnp_XXXXXX";
    if (!mkdtemp(t) || chdir(t) != 0) std::abort();
    settings_assign_defaults();
    config_tables_setup();
    embedded_files_register_all();
    load_pnp_entries(web_file(str("pnp.xml")));
    text = web_file(str("generic.xml"));
    int d = domains.new_row(false);
    domains.set(d, col_name, str("pbx.example.com"), true, false);
    for (int i = 0; i < 4; ++i) {
      int e = extensions.new_row(false);
      extensions.set(e, col_password, str("secret&1"), true, false);
      int u = users.new_row(false);
      int a = user_alias.new_row(false);
      users.set(u, col_type, t_extensions, false, false);
      users.set(u, col_id, str(e, 1), false, false);
      users.set(u, col_alias, str(a, 1), false, false);
      users.set(u, col_domain, str(d, 1), true, false);
      user_alias.set(a, col_user, str(u, 1), false, false);
      user_alias.set(a, col_domain, str(d, 1), false, false);
      user_alias.set(a, col_name, str(200 + i, 1), true, false);
      accounts.push_back(u);
    }
    for (int i = 0; i < 100; ++i) {
      int r = adrbook.new_row(false);
      adrbook.set(r, col_domain, str(d, 1), false, false);
      adrbook.set(r, col_first, str("First"), false, false);
      adrbook.set(r, col_name, str::format("Last%d", i), false, false);
      adrbook.set(r, col_number, str::format("+1212555%04d", i), true, false);
    }
    for (int i = 0; i < 50; ++i) {
      pnp_entry e;
      e.pattern = str::format("family%d############.cfg", i);
      pnp_entries[str::format("family%02d.cfg", i)] = e;
    }
  }
};

fixture& the_fixture() {
  static fixture f;
  return f;
}

void bm_template(benchmark::State& state) {
  fixture& f = the_fixture();
  std::vector<int> accounts(f.accounts.begin(),
                            f.accounts.begin() + state.range(0));
  std::map<str, str> vars;
  vars[str("ip")] = str("\x7f\x00\x00\x01", 4);
  vars[str("mac")] = str("02005E100001");
  ctrl_run_mutex.lock();
  int size = 0;
  for (auto _ : state) {
    str out =
        pnp_template(f.text, str("generic.xml"), str("xml"), accounts, vars, 1);
    size = out.length();
    benchmark::DoNotOptimize(size);
  }
  ctrl_run_mutex.unlock();
  state.counters["bytes"] = size;
}
BENCHMARK(bm_template)->Arg(1)->Arg(4);

void bm_find_entry(benchmark::State& state) {
  the_fixture();
  str name("family490123456789AB.cfg");
  for (auto _ : state)
    benchmark::DoNotOptimize(pnp_find_entry(name, str("tftp")));
}
BENCHMARK(bm_find_entry);

void bm_name_matches(benchmark::State& state) {
  str name("generic0123456789ab.xml"), pattern("generic############.xml");
  for (auto _ : state)
    benchmark::DoNotOptimize(pnp_name_matches(name, pattern));
}
BENCHMARK(bm_name_matches);

void bm_substitute_braces(benchmark::State& state) {
  std::map<str, str> v;
  v[str("from-uri")] = str("sip:201@pbx.example.com");
  v[str("to-uri")] = str("sip:202@pbx.example.com");
  str value("<http://127.0.0.1/ring.wav>;info={from-uri};to={to-uri}");
  for (auto _ : state) benchmark::DoNotOptimize(substitute_braces(value, v));
}
BENCHMARK(bm_substitute_braces);

}  // namespace

BENCHMARK_MAIN();
