// Paging and ring tones: a member page to 50 extensions with one phone
// each (the members' StartDialogs dropped unread), and reading a ring tone
// file of 200 tones with two vendor records each.
#include "features/paging.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "../tests/support/bus_recorder.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/calls.h"
#include "config/schema.h"
#include "config/settings.h"
#include "features/entries.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "pbx_fixture.h"
#include "provisioning/ringtones.h"
#include "services/entries.h"

namespace {

struct page_fixture : pbx_fixture {
  int group = 0;
  page_fixture() : pbx_fixture("paging", "d1.example") {
    std::string members;
    for (int i = 0; i < 50; ++i) {
      std::string name = std::to_string(500 + i);
      int u = add_account(t_extensions, name, extensions.new_row(false));
      int r = registrations.new_row(false);
      registrations.set(r, col_tuser, str(u, 1), false, false);
      registrations.set(r, col_contact,
                        str(("<sip:" + name + "@127.0.0.1:5070>").c_str()),
                        false, false);
      members += name + " ";
    }
    int h = hoots.new_row(false);
    hoots.set(h, col_ext, str(members.c_str()), false, false);
    hoots.set(h, col_perm, str("*"), false, false);
    group = add_account(t_hoots, "400", h);
  }
};

void BM_paging_50_members(benchmark::State& state) {
  page_fixture f;
  ctrl_run_mutex.lock();
  str key("pg@bench#1");
  for (auto _ : state) {
    int r = calls.new_row(false);
    calls.set(r, col_id, key, false, false);
    calls.set(r, col_from, str("<sip:201@d1.example>;tag=1"), false, false);
    calls.set(r, col_ivr_user, str(f.group, 1), false, false);
    calls.set(r, col_type, str("hoot"), false, false);
    paging(key).start();
    state.PauseTiming();
    hangup_call_tree(r);
    drop_posted();
    state.ResumeTiming();
  }
  ctrl_run_mutex.unlock();
}
BENCHMARK(BM_paging_50_members);

void BM_load_ringtones_200(benchmark::State& state) {
  std::string text = "<ringtones>\n";
  for (int i = 0; i < 200; ++i)
    text += "<tone name=\"tone" + std::to_string(i) +
            "\" type=\"other\"><vendor ua=\"[Ss]nom\">&lt;http://x/" +
            std::to_string(i) +
            ".wav&gt;</vendor><vendor type=\"call-info\">"
            "&lt;{from-uri}&gt;;answer-after=0</vendor></tone>\n";
  text += "</ringtones>\n";
  str file(text.c_str());
  for (auto _ : state) {
    ringtone_entries.clear();
    load_ringtones(file);
  }
  state.SetLabel(std::to_string(ringtone_count()) + " tones");
}
BENCHMARK(BM_load_ringtones_200);

}  // namespace

BENCHMARK_MAIN();
