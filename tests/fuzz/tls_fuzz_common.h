// Shared by the TLS fuzz targets: one key and certificate made before the
// first input and trusted as a root, a check that an output holds only
// well-formed records, and a full handshake between two sessions.
#pragma once

#include <sys/stat.h>

#include "fuzz_check.h"
#include "tls/root_certificates.h"
#include "tls/server_certificate.h"
#include "tls/tls_session.h"

inline void tls_fuzz_setup() {
  static bool done = [] {
    str pem = make_server_pem(1024, str("fuzz.test"), {});
    fuzz_check(!pem.empty(), "a key and certificate were made");
    load_server_certificate(pem, false);
    mkdir("tls_fuzz_certs", 0700);
    std::string text = fuzz_text(pem);
    text = text.substr(0, text.find("-----BEGIN RSA"));
    fuzz_put_file("tls_fuzz_certs/own.cer", (const uint8_t*)text.data(),
                  text.size());
    load_root_certificates_from(str("tls_fuzz_certs"));
    return true;
  }();
  (void)done;
}

// Every byte of out belongs to a record of type 20 to 23, version 03 01 or
// 03 03, and a length that the bytes hold.
inline bool well_formed_records(const str& out) {
  int pos = 0;
  while (pos < out.length()) {
    if (out.length() - pos < 5) return false;
    int type = out[pos];
    if (type < 20 || type > 23 || out[pos + 1] != 3 ||
        (out[pos + 2] != 1 && out[pos + 2] != 3))
      return false;
    int length = out.get_u16_be(pos + 3);
    if (length > 16384 + 2048 || out.length() - pos - 5 < length) return false;
    pos += 5 + length;
  }
  return true;
}

// Passes bytes until neither side has anything to send; true when both
// are established.
inline bool tls_fuzz_handshake(tls_session& client, tls_session& server) {
  client.write(str("first"));
  for (int i = 0; i < 10; i++) {
    str a = client.take_output();
    str b;
    if (!a.empty()) server.process(a);
    b = server.take_output();
    if (!b.empty()) client.process(b);
    if (a.empty() && b.empty()) break;
  }
  server.take_input();
  return client.is_established() && server.is_established();
}
