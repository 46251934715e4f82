// The template engine on a request object without a socket: a 20 KB page
// with 200 tags (commands, translations, a loop of 25 rows), the dispatch of
// every command name, dictionary lookups (hits and fallbacks) and the two
// escapes on 64 KB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/schema.h"
#include "config/settings.h"
#include "foundation/log.h"
#include "web/dictionary.h"
#include "web/html_escape.h"
#include "web/http_request.h"
#include "web/ssi_commands.h"
#include "web/template_expander.h"

namespace {

struct fixture {
  std::string folder;
  http_request request;
  fixture() {
    char t[] = "/tmp/bench_templates_XXXXXX";
    if (!mkdtemp(t) || chdir(t) != 0) std::abort();
    folder = t;
    settings_assign_defaults();
    config_tables_setup();
    log_up = false;
    for (int i = 0; i < 30; ++i) {
      int r = cdr.new_row(false);
      cdr.set(r, col_tu, str("1"), false, false);
      cdr.set(r, col_f, str("\"Caller\" <sip:55@x>"), false, false);
      cdr.set(r, col_ts, str(1305624600 + i, 1), true, false);
    }
    std::string dict = "S\tI\ten\tde\n";
    for (int i = 0; i < 1000; ++i)
      dict += "\tword" + std::to_string(i) + "\tWord\tWort\n";
    dict += "page.htm\tword1\tPage word\tSeitenwort\n";
    dictionary_parse(str(dict.c_str()));
    http_session& s = http_sessions[str("benchsession00000000")];
    s.level = level_system_admin;
    s.variables[str("id")] = str("1");
    s.variables[str("name")] = str("<value>");
    request.session = http_sessions.find(str("benchsession00000000"));
  }
  ~fixture() {
    request.session = http_sessions.end();
    std::filesystem::remove_all(folder);
  }
};

fixture& the_fixture() {
  static fixture f;
  return f;
}

std::string page_20k() {
  std::string page;
  page +=
      "{loop start missed}<tr><td>{ssi varh name}</td><td>{ssi var time}"
      "</td></tr>{loop end}";
  for (int i = 0; i < 66; ++i)
    page += "<p class=\"x\">{ssi varh name} {lng word" + std::to_string(i) +
            "} <input checked=\"{ssi check name x}\"></p>" +
            std::string(240, 't');
  return page;
}

void expand_page(benchmark::State& state) {
  fixture& f = the_fixture();
  str page(page_20k().c_str());
  for (auto _ : state) {
    f.request.output = str();
    f.request.status = 200;
    f.request.suppress_depth = 0;
    expand_template(f.request, page, str("page.htm"));
    benchmark::DoNotOptimize(f.request.output.length());
  }
  state.SetBytesProcessed(state.iterations() * page.length());
}
BENCHMARK(expand_page);

void dispatch_every_command(benchmark::State& state) {
  fixture& f = the_fixture();
  std::vector<str> names;
  for (int i = 0; i < ssi_command_count(); ++i) {
    str n = ssi_command_name(i);
    // Unknown words of the same length: the dispatch alone, no work.
    names.push_back(n + str("_"));
  }
  for (auto _ : state) {
    for (const str& n : names) {
      f.request.output = str();
      benchmark::DoNotOptimize(run_ssi_command(f.request, n, str("page.htm")));
    }
  }
  state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(dispatch_every_command);

void dictionary_lookups(benchmark::State& state) {
  the_fixture();
  const char* cases[][3] = {{"page.htm", "word1", "de"},
                            {"other.htm", "word500", "de"},
                            {"other.htm", "word500", "fr"},
                            {"menu", "menu#word7", "en"}};
  for (auto _ : state)
    for (auto& c : cases)
      benchmark::DoNotOptimize(
          lookup_dictionary(str(c[0]), str(c[1]), str(c[2])).length());
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(dictionary_lookups);

void escapes_64k(benchmark::State& state) {
  std::string text;
  while (text.size() < 65536) text += "a<b>&\"c' plain text ";
  str s(text.c_str());
  for (auto _ : state) {
    benchmark::DoNotOptimize(html_escape(s).length());
    benchmark::DoNotOptimize(attribute_escape(s).length());
  }
  state.SetBytesProcessed(state.iterations() * 2 * s.length());
}
BENCHMARK(escapes_64k);

}  // namespace

BENCHMARK_MAIN();
