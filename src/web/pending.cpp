// Stand-ins until phone provisioning over HTTP and
// click-to-dial are built. Each writes one line (category 5, level 9) with
// its name.
#include "foundation/log.h"
#include "web/html_escape.h"
#include "web/http_request.h"
#include "web/web_families.h"

namespace {
void pending(const char* name, const str& what) {
  if (!log_enabled(log_web, 9)) return;
  str n(name);
  log_write(log_web, 9, str::format("Stand-in %s: %s", &n, &what), str::null);
}
}  // namespace

// No plug-and-play entry is loaded, so no file matches.
void phone_provisioning_request(http_request& request, const str& file,
                                const str&, const std::map<str, str>&) {
  pending("phone_provisioning_request", file);
  str shown = html_escape(file);
  request.send_error_page(str("404 Not Found"),
                          str::format("File %s not found", &shown));
}

void click_to_dial_request(http_request& request, request_items& items) {
  pending("click_to_dial_request", items.page);
  request.send_error_page(str("501 Not Implemented"),
                          str("Click-to-dial is not available yet"));
}
