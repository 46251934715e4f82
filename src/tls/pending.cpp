// Stand-in for the TLS engine, which is not built yet: a session answers the
// first bytes it receives with a fatal handshake_failure alert and never
// carries application data, so every TLS peer is refused cleanly. No root
// certificate is read.
#include "tls/root_certificates.h"
#include "tls/tls_session.h"

namespace {

// Alert record: content type 21, version 3.1, length 2, level fatal (2),
// description handshake_failure (40).
const unsigned char handshake_failure_alert[] = {21, 3, 1, 0, 2, 2, 40};

}  // namespace

tls_session::tls_session(bool client) : is_client(client ? 1 : 0) {}

tls_session::~tls_session() {}

void tls_session::process(const str& bytes) {
  if (bytes.empty() || refused) return;
  refused = true;
  net_output.append_bytes(handshake_failure_alert,
                          int(sizeof handshake_failure_alert));
}

void tls_session::write(const str& data) { is_client = 1; }

str tls_session::take_output() {
  str out = net_output;
  net_output.clear();
  return out;
}

str tls_session::take_input() {
  str in = app_input;
  app_input.clear();
  return in;
}

void load_root_certificates() {}
