#include "tls/server_certificate.h"

#include "foundation/log.h"
#include "foundation/mutex.h"

namespace {

// Guards the installed pair: set on the application side, read by the core.
mutex certificate_mutex;
str installed_certificate;
str installed_key;

void install(const str& certificate, const str& key) {
  certificate_mutex.lock();
  installed_certificate = certificate;
  installed_key = key;
  certificate_mutex.unlock();
}

enum block_state { outside, inside, complete };

// Feeds one line to a block collector for the marker words `what`.
void collect(const str& line, const str& marker, const char* what,
             block_state& state, str& block) {
  if (state == complete) return;
  if (state == outside) {
    if (marker.left(6).equals_nocase("BEGIN ") &&
        marker.substr(6).equals_nocase(what)) {
      state = inside;
      block = line;
      block += '\n';
    }
    return;
  }
  block += line;
  block += '\n';
  if (marker.left(4).equals_nocase("END ") &&
      marker.substr(4).equals_nocase(what))
    state = complete;
}

}  // namespace

void load_server_certificate(const str& pem, bool allow_builtin) {
  block_state cert_state = outside, key_state = outside;
  str cert, key;
  str text = pem;
  while (!text.empty()) {
    str line = trim(text.pop_line(), str::lws);
    str marker = trim(line, '-');
    collect(line, marker, "CERTIFICATE", cert_state, cert);
    collect(line, marker, "RSA PRIVATE KEY", key_state, key);
  }
  if (cert_state == complete && key_state == complete) {
    install(cert, key);
    return;
  }
  if (allow_builtin) {
    if (log_enabled(log_general, 5))
      log_write(log_general, 5,
                str("Error reading certificate file: Loading defaults"),
                str::null);
    install(builtin_server_certificate(), builtin_server_private_key());
  } else if (log_enabled(log_general, 5)) {
    log_write(log_general, 5, str("Error reading certificate file: Final."),
              str::null);
  }
}

str server_certificate_pem() {
  certificate_mutex.lock();
  str copy = installed_certificate;
  certificate_mutex.unlock();
  return copy;
}

str server_private_key_pem() {
  certificate_mutex.lock();
  str copy = installed_key;
  certificate_mutex.unlock();
  return copy;
}

str builtin_server_certificate() { return str::null; }
str builtin_server_private_key() { return str::null; }
