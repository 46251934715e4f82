// libFuzzer target: byte streams cut at random points into the request
// framing and dispatch of the web server, on a request object without a
// socket, with a domain, an extension and a logged-in session. The input's
// first byte picks the cut length. Properties: `input` never grows by more
// than the piece fed, and the answers of one piece stay within the limits.
#include <filesystem>
#include <fstream>

#include "config/schema.h"
#include "config/settings.h"
#include "foundation/run_locks.h"
#include "fuzz_check.h"
#include "web/embedded_files.h"
#include "web/http_request.h"

namespace {

void no_sleep(int) {}

bool setup() {
  char tmpl[] = "/tmp/deravud_http_fuzz_XXXXXX";
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) return false;
  std::filesystem::create_directories("html/sub");
  std::ofstream("html/sub/a.txt") << "AAA";
  std::ofstream("html/login.htm") << "<html>login</html>";
  std::ofstream("html/reg_index.htm") << "<html>reg</html>";
  settings_assign_defaults();
  config_tables_setup();
  set_web_directory(str("html/"));
  int d = domains.new_row(false);
  domains.set(d, col_name, str("localhost"), false, false);
  int a = domain_alias.new_row(false);
  domain_alias.set(a, col_domain, str(d, 1), false, false);
  domain_alias.set(a, col_name, str("localhost"), false, false);
  int e = extensions.new_row(false);
  extensions.set(e, col_web_pass, str("pw"), false, false);
  int u = users.new_row(false);
  users.set(u, col_type, str("extensions"), false, false);
  users.set(u, col_domain, str(d, 1), false, false);
  users.set(u, col_id, str(e, 1), false, false);
  int ua = user_alias.new_row(false);
  user_alias.set(ua, col_user, str(u, 1), false, false);
  user_alias.set(ua, col_domain, str(d, 1), false, false);
  user_alias.set(ua, col_name, str("41"), false, false);
  users.set(u, col_alias, str(ua, 1), false, false);
  http_slowdown_sleep = no_sleep;
  ctrl_run_mutex.lock();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = setup();
  fuzz_check(ready, "fixture");
  if (size == 0) return 0;
  http_sessions.clear();
  http_sessions[str("abcdefghij0123456789")].level = level_user;
  int cut = 1 + data[0] % 64;
  str sent;
  http_request request;
  request.capture = &sent;
  request.peer_ip = str("\x7f\x00\x00\x01", 4);
  for (size_t at = 1; at < size; at += size_t(cut)) {
    int n = int(std::min(size - at, size_t(cut)));
    int before = request.input.length();
    int sent_before = sent.length();
    request.receive(str(data + at, n));
    fuzz_check(request.input.length() <= before + n,
               "cutting never grows the input beyond what came");
    // Every piece answers at most a request per byte it holds (plus the one
    // it completed), each within the size of the largest answer here.
    fuzz_check(sent.length() - sent_before <= (n + 1) * 8192,
               "answers stay within their limits");
    if (request.close_after) break;
  }
  return 0;
}
