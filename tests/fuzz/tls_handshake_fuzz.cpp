// libFuzzer target: random bytes as each handshake message in the state
// that expects it (both hello formats, Certificate, CertificateRequest,
// ServerHelloDone and Finished at a client; ClientKeyExchange and Finished
// at a server) and as whole input streams cut at random points. No crash,
// no read past the input; the output holds only well-formed records.
#include "foundation/encoding.h"
#include "tls_fuzz_common.h"

namespace {

// The input as one handshake message of the type in one record.
str as_message(int type, const str& body) {
  str message = str(char(type), 1) + uint_to_bytes(unsigned(body.length()), 3) +
                body.left(16000);
  return str("\x16\x03\x01", 3) + uint_to_bytes(unsigned(message.length()), 2) +
         message;
}

void check_output(tls_session& s) {
  fuzz_check(well_formed_records(s.take_output()),
             "only well-formed records leave");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tls_fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  str input(data + 2, int(size - 2));
  int mode = data[0] % 8;
  if (mode == 0) {
    // A stream to a server, in pieces.
    tls_session server(false);
    int piece = 1 + data[1];
    for (int pos = 0; pos < input.length(); pos += piece)
      server.process(input.substr(pos, piece));
    check_output(server);
    return 0;
  }
  if (mode == 1) {
    // An SSLv2-format hello, or a record hello, with the input as body.
    tls_session server(false);
    if (data[1] & 1)
      server.process(str("\x80", 1) + str(char(input.length() & 0x7F), 1) +
                     input.left(127));
    else
      server.process(as_message(1, input));
    check_output(server);
    return 0;
  }
  // A TLS 1.2 handshake (ServerKeyExchange, X25519 key exchange, or P-256
  // with bit 6 of the second byte), or with the top bit of the second byte
  // a TLS 1.0 one.
  tls_session client(true), server(false);
  if (data[1] & 0x80) client.set_offered_suites(str("\x00\x0a", 2));
  if (data[1] & 0x40) client.set_offered_groups(str("\x00\x17", 2));
  client.write(str("held"));
  str hello = client.take_output();
  server.process(hello);
  // ServerHello, Certificate, (ServerKeyExchange,) ServerHelloDone
  str flight = server.take_output();
  static const int types[] = {2, 11, 13, 14, 12, 16};
  if (mode <= 5) {
    // The n-th message of the server's flight replaced by the input.
    int replaced = mode - 2;
    str out;
    int pos = 0, index = 0;
    while (pos + 5 <= flight.length()) {
      int length = flight.get_u16_be(pos + 3);
      str record = flight.substr(pos, 5 + length);
      out += index == replaced ? as_message(types[data[1] % 6], input) : record;
      pos += 5 + length;
      index++;
    }
    client.process(out);
    check_output(client);
    return 0;
  }
  if (mode == 6) {
    // The client's key exchange replaced by the input.
    server.process(as_message(16, input));
    check_output(server);
    return 0;
  }
  // A Finished (or anything) in place of the peer's protected Finished.
  client.process(flight);
  str answer = client.take_output();
  int ccs = answer.find(str("\x00\x01\x01", 3)) - 3;
  if (ccs >= 0 && answer[ccs] != 20) ccs = -1;
  if (ccs < 0) return 0;
  server.process(answer.left(ccs + 6));
  server.process(as_message(20, input));
  check_output(server);
  return 0;
}
