// Stand-ins until click-to-dial is built. Each writes one line (category
// 5, level 9) with its name.
#include "foundation/log.h"
#include "web/http_request.h"
#include "web/web_families.h"

namespace {
void pending(const char* name, const str& what) {
  if (!log_enabled(log_web, 9)) return;
  str n(name);
  log_write(log_web, 9, str::format("Stand-in %s: %s", &n, &what), str::null);
}
}  // namespace

void click_to_dial_request(http_request& request, request_items& items) {
  pending("click_to_dial_request", items.page);
  request.send_error_page(str("501 Not Implemented"),
                          str("Click-to-dial is not available yet"));
}
