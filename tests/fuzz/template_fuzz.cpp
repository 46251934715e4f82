// libFuzzer target: the template expander and the command interpreter on
// random template texts, with a session of each level on a small fixture
// (a domain, an extension, address-book and call-record rows). The first
// byte picks the level. Properties: no crash, the expansion ends, and the
// output stays within a fixed factor of the input plus the largest output
// a single command of the fixture writes.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "config/schema.h"
#include "config/settings.h"
#include "foundation/log.h"
#include "fuzz_check.h"
#include "web/http_request.h"
#include "web/http_session.h"
#include "web/template_expander.h"

namespace {

constexpr int output_factor = 8;
constexpr int largest_command_output = 1 << 18;

std::string fixture_folder;

void remove_fixture() { std::filesystem::remove_all(fixture_folder); }

void setup_fixture() {
  char folder[] = "/tmp/template_fuzz_XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) std::abort();
  fixture_folder = folder;
  std::atexit(remove_fixture);
  settings_assign_defaults();
  config_tables_setup();
  int d = domains.new_row(false);
  domains.set(d, col_name, str("fuzz.example"), true, false);
  int e = extensions.new_row(false);
  extensions.set(e, col_first_name, str("Ann\"><b>"), true, false);
  int u = users.new_row(false);
  users.set(u, col_type, t_extensions, false, false);
  users.set(u, col_domain, str(d, 1), false, false);
  users.set(u, col_id, str(e, 1), true, false);
  int a = adrbook.new_row(false);
  adrbook.set(a, col_domain, str(d, 1), false, false);
  adrbook.set(a, col_first, str("Jon"), false, false);
  adrbook.set(a, col_number, str("100"), true, false);
  int c = cdr.new_row(false);
  cdr.set(c, col_tu, str(u, 1), false, false);
  cdr.set(c, col_f, str("\"x\" <sip:55@x>"), true, false);
  log_up = false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    setup_fixture();
    ready = true;
  }
  if (size == 0) return 0;
  http_session& s = http_sessions[str("fuzzsession0000000000")];
  s.variables.clear();
  s.arguments.clear();
  s.level = data[0] % 4;
  s.variables[str("domain")] = str("1");
  s.variables[str("id")] = str("1");
  http_request request;
  request.session = http_sessions.find(str("fuzzsession0000000000"));
  str text(data + 1, int(size - 1));
  expand_template(request, text, str("fuzz.htm"));
  fuzz_check(request.output.length() <=
                 text.length() * output_factor + largest_command_output,
             "output bounded by the input");
  request.session = http_sessions.end();
  return 0;
}
