#include "registrar/password_failure_log.h"

#include <map>

#include "foundation/ip_port.h"
#include "foundation/log.h"
#include "sip/sip_packet.h"
#include "sip/transport_name.h"

namespace {

// The second the counts belong to (whole seconds of the monotonic clock).
int64_t window_second = -1;
int window_lines = 0;
std::map<str, int> window_sources;
int left_out = 0;

void start_window(int64_t second) {
  if (second == window_second) return;
  window_second = second;
  window_lines = 0;
  window_sources.clear();
  if (left_out > 0 && log_enabled(log_register, password_failure_log_level))
    log_write(log_register, password_failure_log_level,
              str::format("%d password failure lines left out", left_out),
              str::null);
  left_out = 0;
}

// Whether one more line from the source fits this second (and counts it).
bool line_fits(const str& source) {
  if (window_lines >= password_failure_lines_per_second) return false;
  auto it = window_sources.find(source);
  if (it == window_sources.end()) {
    if (int(window_sources.size()) < password_failure_sources_limit)
      window_sources[source] = 1;
  } else if (it->second >= password_failure_lines_per_source) {
    return false;
  } else {
    ++it->second;
  }
  ++window_lines;
  return true;
}

}  // namespace

void log_password_failure(const sip_packet& request, const str& account,
                          rtimestamp now) {
  if (!log_enabled(log_register, password_failure_log_level)) return;
  start_window(now.value / 1000000000);
  if (!line_fits(request.source.address)) {
    ++left_out;
    return;
  }
  str name = log_escape(account, log_outside_text_bytes);
  str from = ip_port_to_text(request.source);
  str transport = to_upper(transport_name(request.transport));
  log_write(log_register, password_failure_log_level,
            str::format("Password does not match for account \"%s\" from %s "
                        "over %s",
                        &name, &from, &transport),
            str::null);
}

void log_uri_mismatch(const sip_packet& request, const str& account,
                      rtimestamp now) {
  if (!log_enabled(log_register, password_failure_log_level)) return;
  start_window(now.value / 1000000000);
  if (!line_fits(request.source.address)) {
    ++left_out;
    return;
  }
  str name = log_escape(account, log_outside_text_bytes);
  str from = ip_port_to_text(request.source);
  str transport = to_upper(transport_name(request.transport));
  str method = log_escape(request.method, log_outside_text_bytes);
  log_write(log_register, password_failure_log_level,
            str::format("Digest answer for account \"%s\" from %s over %s "
                        "names another URI than its %s: 400 Bad Request",
                        &name, &from, &transport, &method),
            str::null);
}

void password_failure_log_reset() {
  window_second = -1;
  window_lines = 0;
  window_sources.clear();
  left_out = 0;
}
