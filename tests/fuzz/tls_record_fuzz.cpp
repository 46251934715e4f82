// libFuzzer target: records fed to an established server session, as
// random records and as a valid protected record changed and split where
// the input says. No crash; the output holds only well-formed records; a
// changed record never delivers plaintext.
#include "foundation/encoding.h"
#include "tls_fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tls_fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  tls_session client(true), server(false);
  static const int suites[] = {0xC02F, 0x000A, 0x0005, 0x0004};
  client.set_offered_suites(uint_to_bytes(unsigned(suites[data[0] % 4]), 2));
  fuzz_check(tls_fuzz_handshake(client, server), "the handshake completes");
  str input(data + 3, int(size - 3));
  if (data[1] & 1) {
    // Random bytes as records.
    server.process(input);
    fuzz_check(well_formed_records(server.take_output()),
               "only well-formed records leave");
    return 0;
  }
  // A valid record, changed at the positions and by the bytes the input
  // gives, fed in pieces of the input's lengths.
  client.write(str("INVITE sip:201@pbx SIP/2.0\r\n\r\n"));
  str record = client.take_output();
  str changed = record;
  for (int i = 0; i + 1 < input.length() && i < 16; i += 2) {
    int pos = input[i] % record.length();
    changed.set_char(pos, char(changed[pos] ^ input[i + 1]));
  }
  int split = 1 + data[2] % changed.length();
  server.process(changed.left(split));
  server.process(changed.substr(split));
  str plain = server.take_input();
  fuzz_check(well_formed_records(server.take_output()),
             "only well-formed records leave");
  if (changed != record)
    fuzz_check(plain.empty(), "a changed record delivers nothing");
  else
    fuzz_check(plain == "INVITE sip:201@pbx SIP/2.0\r\n\r\n",
               "an unchanged record is delivered");
  return 0;
}
