// Sessions in both roles talking to each other in process, the record
// layer's cases, and refusals of bad input.
#include "tls/tls_session.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/shell.h"
#include "../support/temp_dir.h"
#include "foundation/encoding.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "tls/root_certificates.h"
#include "tls/server_certificate.h"
#include "tls/tls_cache.h"
#include "tls/tls_keys.h"

namespace {

// One key and certificate for every test of this program (1024 bits keeps
// generation short).
const str& test_pem() {
  // Made on the first call and kept, so the certificate the servers present is the same one SetUp
  // installs as a root.
  static str pem = make_server_pem(1024, str("pbx.test"), {});
  return pem;
}

// Installs one self-signed certificate both as the server's own and as the client's trusted root,
// so a client and a server in this process accept each other unless a test changes one side.
class TlsSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(test_pem().empty());
    load_server_certificate(test_pem(), false);
    dir.write("certs/own.cer", "");
    std::system(("mkdir -p " + dir.path + "/certs").c_str());
    std::string pem = test_pem().c_str();
    // The text holds the certificate first and the RSA key after it. Cutting at the key's header
    // leaves only the certificate in the root directory.
    dir.write("certs/own.cer", pem.substr(0, pem.find("-----BEGIN RSA")));
    load_root_certificates_from(str((dir.path + "/certs").c_str()));
  }
  // The roots are shared by the whole process, so they are emptied again for the next test.
  void TearDown() override { load_root_certificates_from(str("/nonexistent")); }

  // Passes bytes between the two until neither has anything to send.
  static void pump(tls_session& client, tls_session& server) {
    // Bounded, so two sessions that kept answering each other would fail the test's checks instead
    // of hanging it.
    for (int i = 0; i < 20; i++) {
      // The client goes first because it opens the handshake. take_output hands over the pending
      // bytes and removes them, so each flight is delivered once.
      str a = client.take_output();
      if (!a.empty()) server.process(a);
      str b = server.take_output();
      if (!b.empty()) client.process(b);
      // An alert from a session that has closed is still passed on, since the loop ends only after
      // a round in which both sides were silent.
      if (a.empty() && b.empty()) return;
    }
  }
  temp_dir dir;
};

str bytes(const char* hex) { return hex_decode(str(hex)); }

TEST_F(TlsSessionTest,
       EverySuiteCarriesDataBothWaysAndHeldDataFollowsFinished) {
  // 3DES with SHA-1, RC4 with SHA-1 and RC4 with MD5. Offering one at a time leaves the server no
  // choice.
  for (int code : {0x000A, 0x0005, 0x0004}) {
    tls_session client(true), server(false);
    client.set_offered_suites(uint_to_bytes(unsigned(code), 2));
    client.write(str("REGISTER before the handshake"));
    pump(client, server);
    ASSERT_TRUE(client.is_established()) << code;
    ASSERT_TRUE(server.is_established()) << code;
    EXPECT_EQ(server.suite_code(), code);
    EXPECT_EQ(server.take_input(), "REGISTER before the handshake");
    // 40000 bytes do not fit in one record, so a single process call on the client has to take
    // several records and join their data.
    str big(std::string(40000, 'x').c_str());
    server.write(big);
    client.process(server.take_output());
    EXPECT_EQ(client.take_input(), big) << code;
    EXPECT_FALSE(client.is_closed());
  }
}

TEST_F(TlsSessionTest, ServerPrefersTripleDesOverTheClientsOrder) {
  tls_session client(true), server(false);
  // Triple DES comes last in the client's list, behind RC4-MD5, RC4-SHA and 0009, so picking 000a
  // shows that the server follows its own order.
  client.set_offered_suites(bytes("000400050009000a"));
  client.write(str("x"));
  pump(client, server);
  EXPECT_EQ(server.suite_code(), 0x000A);
  EXPECT_EQ(client.suite_code(), 0x000A);
}

TEST_F(TlsSessionTest, NoCommonSuiteGivesOneHandshakeFailureAlertAndNoEntry) {
  // Taken as a difference, because the session cache is shared with the other tests of this
  // program.
  int before = tls_session_count();
  tls_session client(true), server(false);
  client.set_offered_suites(bytes("0003"));
  client.write(str("x"));
  server.process(client.take_output());
  // An alert record (15), version 0301, length 2, level 2 (fatal), description 0x28 = 40,
  // handshake_failure.
  EXPECT_EQ(hex_encode(server.take_output(), 0), "15030100020228");
  EXPECT_TRUE(server.is_closed());
  EXPECT_EQ(tls_session_count(), before);
}

TEST_F(TlsSessionTest, TamperedRecordsAreRefusedWithoutPlaintext) {
  // One block cipher and one stream cipher, since a changed byte spreads differently: in CBC it
  // garbles a whole block, in RC4 just that byte.
  for (int code : {0x000A, 0x0005}) {
    // Offset 5 is the first byte after the record header, 12 lies seven bytes further, and -1
    // stands for the last byte, which falls in the padded final block for 3DES and in the MAC for
    // RC4.
    for (int flip : {5, 12, -1}) {
      tls_session client(true), server(false);
      client.set_offered_suites(uint_to_bytes(unsigned(code), 2));
      client.write(str("hello"));
      pump(client, server);
      // Removes "hello", so that input found later could only come from the changed record.
      server.take_input();
      client.write(str("INVITE sip:201@pbx SIP/2.0"));
      str record = client.take_output();
      int pos = flip < 0 ? record.length() - 1 : flip;
      record.set_char(pos, char(record[pos] ^ 0x01));
      server.process(record);
      EXPECT_TRUE(server.take_input().empty()) << code << " " << flip;
      EXPECT_TRUE(server.is_closed());
      str alert = server.take_output();
      EXPECT_EQ(alert[0], 21);  // one protected alert record
    }
  }
}

TEST_F(TlsSessionTest, RecordLayerCutsPadsAndChains) {
  tls_record_layer layer;
  tls_direction dir;
  // The sizes the suite needs: a 20-byte SHA-1 MAC secret, three 8-byte DES keys and an 8-byte IV.
  dir.mac_secret = str(std::string(20, 'm').c_str());
  dir.key = str(std::string(24, 'k').c_str());
  dir.iv = str(std::string(8, 'i').c_str());
  layer.start_write(tls_suites[0], dir, bytes("0301"));
  // Nothing to send makes no record at all and uses up no sequence number. The empty record
  // appears only in front of real data.
  EXPECT_TRUE(layer.encrypt_records(str::null, 23).empty());
  EXPECT_EQ(layer.write_state.sequence, 0u);
  str one = layer.encrypt_records(str("a"), 23);
  // With the 20-byte MAC, the empty record needs 4 bytes of padding to reach 24, and the 1-byte
  // record 3. Sending the empty one first gives the data an IV that could not be known in advance.
  ASSERT_EQ(one.length(), 5 + 24 + 5 + 24);  // empty record, then data
  EXPECT_EQ(layer.write_state.sequence, 2u);
  // The receiving side checks padding 02 02 02 and the MAC, in sequence.
  tls_record_layer reader;
  // The reader starts from the same keys and IV with a sequence of its own, and has to be given
  // the records in order: the MAC covers the sequence number, and CBC continues from the previous
  // record's last block.
  reader.start_read(tls_suites[0], dir);
  str plain;
  EXPECT_TRUE(
      reader.decrypt_record(23, bytes("0301"), one.substr(5, 24), plain));
  EXPECT_TRUE(plain.empty());
  // The second fragment starts at 34: 5 + 24 bytes of the first record and 5 of its own header.
  EXPECT_TRUE(
      reader.decrypt_record(23, bytes("0301"), one.substr(34, 24), plain));
  EXPECT_EQ(plain, "a");
  // A 4-byte fragment fills three blocks and gets eight bytes of 07.
  str four = layer.encrypt_records(str("abcd"), 23);
  // 4 + 20 = 24 is already a multiple of 8, but at least one padding byte is required, so a whole
  // block is added.
  EXPECT_EQ(four.length(), 5 + 24 + 5 + 32);

  tls_record_layer rc4;
  tls_direction d2;
  d2.mac_secret = dir.mac_secret;
  d2.key = str(std::string(16, 'k').c_str());
  rc4.start_write(tls_suites[1], d2, bytes("0301"));
  // One byte over the 16000 that a record takes, which gives records of 16000 and 1 byte.
  str data(std::string(16001, 'z').c_str());
  str records = rc4.encrypt_records(data, 23);
  // A stream cipher needs no padding, so the length is data plus MAC. The second record's length
  // field lies 3 bytes into the header that follows 5 + 16020 bytes.
  EXPECT_EQ(records.get_u16_be(3), 16000 + 20);
  EXPECT_EQ(records.get_u16_be(5 + 16020 + 3), 1 + 20);
  // Two data records and no empty one in front, unlike with the block cipher.
  EXPECT_EQ(rc4.write_state.sequence, 2u);
}

TEST_F(TlsSessionTest, MacEqualsPythonHmac) {
  str secret = bytes("01991aa211dbbc7201a2d6a938de1d9e13bd32f1");
  str mac = tls_record_mac(tls_mac_sha1, secret, 7, 23, bytes("0301"),
                           str("payload"));
  // The MAC input written out: the sequence number 7 in eight bytes, type 17 (23), version 0301,
  // the length in two bytes, then the data.
  std::string py = shell_line(
      "python3 -c \"import hmac,hashlib;print(hmac.new(bytes.fromhex("
      "'01991aa211dbbc7201a2d6a938de1d9e13bd32f1'),bytes.fromhex("
      "'0000000000000007170301')+len(b'payload').to_bytes(2,'big')+"
      "b'payload',hashlib.sha1).hexdigest())\"");
  EXPECT_EQ(std::string(hex_encode(mac, 0).c_str()), py);
}

TEST_F(TlsSessionTest, PrfMatchesOpenssl) {
  // The TLS 1.0 PRF splits the secret between MD5 and SHA-1. 48 is the length of a master secret,
  // 22 splits into 11 and 11, and 23 into two halves of 12 that share the middle byte.
  for (int n : {48, 23, 22}) {
    std::string secret_hex;
    for (int i = 0; i < n; i++) {
      char b[3];
      // A fixed pattern, starting 0b 30 55, so neighbouring bytes differ and a wrong split changes
      // the result.
      snprintf(b, sizeof b, "%02x", (i * 37 + 11) & 255);
      secret_hex += b;
    }
    std::string seed_hex = "a1b2c3d4e5f60718293a4b5c6d7e8f90";
    // openssl joins its two seeds, so the label and the seed go in separately. Its output has
    // colons and capitals, which tr turns into the form of hex_encode.
    std::string want = shell_line(
        "openssl kdf -keylen 48 -kdfopt digest:MD5-SHA1 -kdfopt hexsecret:" +
        secret_hex + " -kdfopt seed:'master secret' -kdfopt hexseed:" +
        seed_hex + " TLS1-PRF 2>/dev/null | tr -d ':' | tr A-F a-f");
    if (want.empty()) GTEST_SKIP() << "openssl kdf not available";
    str got = tls_prf(hex_decode(str(secret_hex.c_str())), "master secret",
                      hex_decode(str(seed_hex.c_str())), 48);
    EXPECT_EQ(std::string(hex_encode(got, 0).c_str()), want) << n;
  }
}

TEST_F(TlsSessionTest, ClientRefusesUnknownRootAndWrongName) {
  {
    tls_session client(true), server(false);
    client.set_peer_name(str("other.example"));
    client.write(str("secret"));
    pump(client, server);
    // The client closes on the name, so it sends no key exchange and the server cannot finish.
    EXPECT_TRUE(client.is_closed());
    EXPECT_FALSE(server.is_established());
  }
  {
    tls_session client(true), server(false);
    client.set_peer_name(str("127.0.0.1"));  // in the alternative names
    client.write(str("x"));
    pump(client, server);
    EXPECT_TRUE(client.is_established());
  }
  load_root_certificates_from(str("/nonexistent"));
  tls_session client(true), server(false);
  client.write(str("secret"));
  // Passed by hand rather than with pump, which would deliver the client's alert to the server and
  // leave nothing to compare.
  server.process(client.take_output());
  client.process(server.take_output());
  EXPECT_EQ(hex_encode(client.take_output(), 0), "15030300020230");  // 48
  EXPECT_TRUE(client.is_closed());
}

TEST_F(TlsSessionTest, OutOfOrderMessagesAreUnexpected) {
  // ChangeCipherSpec right after the hello.
  tls_session client(true), server(false);
  client.write(str("x"));
  str hello = client.take_output();
  server.process(hello);
  // The server's flight is thrown away, so the next output is the answer to the bad message alone.
  server.take_output();
  server.process(bytes("140301000101"));
  // 0x0a is 10, unexpected_message. The record carries version 0303 because the hello has already
  // settled on TLS 1.2; a session without a hello answers with 0301, as below.
  EXPECT_EQ(hex_encode(server.take_output(), 0), "1503030002020a");
  // After the hello: a Finished, a second ClientHello, a ServerHelloDone.
  for (const char* message :
       {"1400000c000000000000000000000000", "0100000400000000", "0e000000"}) {
    tls_session c(true), s(false);
    c.write(str("x"));
    s.process(c.take_output());
    s.take_output();
    str m = hex_decode(str(message));
    // Puts the message into a plain handshake record with its own length, so the record is well
    // formed and only the order is wrong.
    s.process(str("\x16\x03\x01", 3) + uint_to_bytes(unsigned(m.length()), 2) +
              m);
    EXPECT_EQ(hex_encode(s.take_output(), 0), "1503030002020a") << message;
  }
  // A handshake message announced above 65,536 bytes.
  tls_session big(false);
  // The record holds just the 4-byte message header, whose length 010001 is 65537. The refusal
  // comes from that number, before a body has arrived.
  big.process(bytes("16030100040101000100"));
  EXPECT_EQ(hex_encode(big.take_output(), 0), "15030100020232");
  // A record type outside 20 to 23, and a ServerHelloDone at a server.
  tls_session s2(false);
  // Type 0x18 is 24, the first value above the accepted range.
  s2.process(bytes("1803010000"));
  EXPECT_EQ(hex_encode(s2.take_output(), 0), "1503010002020a");
  tls_session s3(false);
  s3.process(bytes("16030100040e000000"));
  EXPECT_EQ(hex_encode(s3.take_output(), 0), "1503010002020a");
}

// A ClientHello record around a body given in hex: record version, then
// the body after client_version and random.
str hello_record(const char* record_version, const char* client_version,
                 const char* after_random) {
  // The random is a fixed 32 bytes of 07. The caller's hex starts at the session id length, so
  // "000002000a0100" reads as no id, two bytes of suites, 000a, and one compression method, null.
  str body = hex_decode(str(client_version)) + str((unsigned char)7, 32) +
             hex_decode(str(after_random));
  str message =
      str("\x01", 1) + uint_to_bytes(unsigned(body.length()), 3) + body;
  return str("\x16", 1) + hex_decode(str(record_version)) +
         uint_to_bytes(unsigned(message.length()), 2) + message;
}

TEST_F(TlsSessionTest, BadLengthsAndVersions) {
  // The alert ends in its description: 46 is protocol_version, 32 decode_error, 16
  // record_overflow, 56 inappropriate_fallback and 2f illegal_parameter. The decode errors come
  // from a session id length of c8 = 200 past the end, an odd suite length of 3, and a body that
  // stops early. The bare header announces 0x4801 = 18433 bytes, one more than 2^14 + 2048.
  struct {
    str record;
    const char* alert;
  } cases[] = {
      {hello_record("0300", "0300", "000002000a0100"), "15030100020246"},
      {hello_record("0301", "0301", "c80002000a0100"), "15030100020232"},
      {hello_record("0301", "0301", "000003000a000100"), "15030100020232"},
      {hello_record("0301", "0301", "0000"), "15030100020232"},
      {hex_decode(str("1603014801")), "15030100020216"},
      // The fallback SCSV below TLS 1.2: inappropriate_fallback (RFC 7507).
      {hello_record("0301", "0301", "000004000a56000100"), "15030100020256"},
      {hello_record("0301", "0302", "0000045600000a0100"), "15030100020256"},
      // No null compression (deflate only): illegal_parameter.
      {hello_record("0301", "0301", "000002000a0101"), "1503010002022f"},
      {hello_record("0301", "0303", "000004c02f000a020140"), "1503010002022f"},
  };
  for (const auto& c : cases) {
    tls_session s(false);
    s.process(c.record);
    EXPECT_EQ(std::string(hex_encode(s.take_output(), 0).c_str()), c.alert)
        << hex_encode(c.record, 0).c_str();
  }
  // The SCSV at TLS 1.2, the highest version, and null compression after
  // deflate: a handshake.
  for (const char* ok : {"000004000a56000100", "000002000a020100"}) {
    tls_session s(false);
    s.process(hello_record("0301", "0303", ok));
    // A ServerHello of 0x4a = 74 bytes: 4 of header, 2 of version, 32 of random, 1 + 32 of session
    // id, 2 of suite and 1 of compression.
    EXPECT_EQ(hex_encode(s.take_output().left(6), 0), "160301004a02") << ok;
  }
  // Record version 03 00 with client_version 03 01 is a TLS 1.0 handshake.
  tls_session s(false);
  s.process(hello_record("0300", "0301", "000002000a0100"));
  str out = s.take_output();
  // Both the record and the ServerHello inside it say 0301: the version is taken from the hello's
  // body, not from the record that carried it.
  EXPECT_EQ(hex_encode(out.left(11), 0), "160301004a020000460301");
}

TEST_F(TlsSessionTest, Sslv2HelloIsAnsweredWithAPaddedRandom) {
  str challenge(std::string(16, 'C').c_str());
  // The SSLv2 form: type 01, version 0301, then the lengths of suites (3), session id (0) and
  // challenge (16), and one 3-byte suite 00000a. The challenge is half as long as a TLS random,
  // hence the padding.
  str body = hex_decode(str("01030100030000001000000a")) + challenge;
  // A two-byte header with the top bit set and the length 9 + 3 + 16 = 28 in the rest, so it reads
  // 80 1c.
  str record = str("\x80", 1) + str(char(body.length()), 1) + body;
  tls_session s(false);
  s.process(record);
  str out = s.take_output();
  EXPECT_EQ(std::string(hex_encode(out.left(6), 0).c_str()), "160301004a02");
  EXPECT_FALSE(s.is_closed());
}

TEST_F(TlsSessionTest, Sslv2HelloWithTheFallbackScsvIsRefused) {
  str challenge(std::string(16, 'C').c_str());
  // Six bytes of suites now: 00000a and the fallback value as 005600. With version 0301 the
  // refusal is the same as for a TLS hello.
  str body = hex_decode(str("01030100060000001000000a005600")) + challenge;
  tls_session s(false);
  s.process(str("\x80", 1) + str(char(body.length()), 1) + body);
  EXPECT_EQ(std::string(hex_encode(s.take_output(), 0).c_str()),
            "15030100020256");
  EXPECT_TRUE(s.is_closed());
}

TEST_F(TlsSessionTest, WrongFinishedGivesDecryptErrorAndNothingMore) {
  tls_session client(true), server(false);
  client.write(str("held data"));
  server.process(client.take_output());
  str flight = server.take_output();
  // A changed session id in the ServerHello: same keys, other transcript.
  flight.set_char(5 + 4 + 2 + 32 + 1, char(flight[44] ^ 0x55));
  client.process(flight);
  server.process(client.take_output());
  str answer = server.take_output();
  // One protected alert record, no ChangeCipherSpec, no Finished.
  ASSERT_EQ(answer[0], 21);
  // The total equals one header plus its length field, so nothing follows the alert.
  EXPECT_EQ(answer.length(), 5 + answer.get_u16_be(3));
  EXPECT_TRUE(server.is_closed());
  client.process(answer);
  EXPECT_TRUE(client.is_closed());
  EXPECT_TRUE(client.take_output().empty());  // the held data never leaves
}

TEST_F(TlsSessionTest, FiveMegabytesEachWayArriveIntactInBoundedRecords) {
  tls_session client(true), server(false);
  client.write(str("x"));
  pump(client, server);
  server.take_input();
  std::string big(5 << 20, 0);
  // The multiplier varies neighbouring bytes and the shift changes the pattern every 8192 bytes,
  // so lost, repeated or swapped blocks change the hash.
  for (size_t i = 0; i < big.size(); i++) big[i] = char(i * 7 + (i >> 13));
  str data(big.data(), int(big.size()));
  client.write(data);
  str records = client.take_output();
  for (int pos = 0; pos < records.length();) {
    int length = records.get_u16_be(pos + 3);
    // A CBC record adds a 20-byte MAC and up to 8 bytes of padding to its 16000 bytes; AES-GCM
    // adds 8 + 16 = 24, which also fits.
    EXPECT_LE(length, 16000 + 20 + 8);
    pos += 5 + length;
  }
  // Fed in odd pieces.
  for (int pos = 0; pos < records.length(); pos += 7777)
    server.process(records.substr(pos, 7777));
  // The 7777-byte pieces cut through headers and fragments, so the server has to keep an
  // incomplete record until the rest comes. Hashes keep a failure's message short.
  EXPECT_EQ(md5_hex(server.take_input()), md5_hex(data));
  server.write(data);
  client.process(server.take_output());
  EXPECT_EQ(md5_hex(client.take_input()), md5_hex(data));
}

TEST_F(TlsSessionTest, APairChangedMidHandshakeLeavesThatHandshakeTheOldPair) {
  str old_der = server_certificate_der();
  tls_session client(true), server(false);
  client.write(str("x"));
  server.process(client.take_output());
  str flight = server.take_output();
  str fresh = make_server_pem(1024, str("next.test"), {});
  // Replaced at the worst moment: the server has sent the old certificate but has not yet seen the
  // client's answer to it.
  load_server_certificate(fresh, false);
  // Without this the test could pass with the old pair still loaded.
  ASSERT_NE(server_certificate_der(), old_der);
  client.process(flight);
  server.process(client.take_output());
  client.process(server.take_output());
  EXPECT_TRUE(server.is_established());
  // The next handshake presents the new certificate.
  tls_session s2(false);
  tls_session client2(true);
  client2.write(str("y"));
  s2.process(client2.take_output());
  str flight2 = s2.take_output();
  // The certificate travels unencrypted in these versions, so its bytes can be searched for in the
  // flight. find gives a negative number when there is no match.
  EXPECT_GE(flight2.find(server_certificate_der()), 0);
  EXPECT_LT(flight2.find(old_der), 0);
}

TEST_F(TlsSessionTest, ResumptionWithinTheLifetimeOnlyAfterACompleteHandshake) {
  // Builds a TLS 1.0 ClientHello by hand with a 32-byte session id and the single suite 000a. The
  // strings with zero bytes need their length given, as they would otherwise end at the first
  // zero.
  auto resumption_hello = [](const str& id) {
    str body = str("\x03\x01") + str((unsigned char)7, 32) + str(char(32), 1) +
               id + str("\x00\x02\x00\x0a\x01\x00", 6);
    str message =
        str("\x01", 1) + uint_to_bytes(unsigned(body.length()), 3) + body;
    return str("\x16\x03\x01", 3) +
           uint_to_bytes(unsigned(message.length()), 2) + message;
  };
  // A handshake that stops after the ServerHello leaves no resumable entry.
  tls_session half(false), c0(true);
  c0.write(str("x"));
  half.process(c0.take_output());
  // The id starts at byte 44 of the server's flight, after the record header, message header,
  // version, random and length byte.
  str id0 = half.take_output().substr(44, 32);
  tls_session r0(false);
  r0.process(resumption_hello(id0));
  EXPECT_FALSE(r0.resumed());

  tls_session client(true), server(false);
  // The hello built above asks for version 0301 and suite 000a, so the stored session has to have
  // the same.
  client.set_offered_suites(str("\x00\x0a", 2));  // a TLS 1.0 session
  client.write(str("x"));
  server.process(client.take_output());
  str flight = server.take_output();
  str id = flight.substr(44, 32);
  client.process(flight);
  server.process(client.take_output());
  client.process(server.take_output());
  ASSERT_TRUE(server.is_established());
  tls_session r1(false);
  r1.process(resumption_hello(id));
  EXPECT_TRUE(r1.resumed());
  // ServerHello with the same id, ChangeCipherSpec and Finished at once.
  str answer = r1.take_output();
  EXPECT_EQ(answer.substr(44, 32), id);
  // The ChangeCipherSpec record comes in the first answer because a resumed handshake skips the
  // certificate and key exchange.
  EXPECT_GE(answer.find(str("\x14\x03\x01\x00\x01\x01", 6)), 0);
  // With no lifetime left the stored entry counts as expired, so the same hello gets a full
  // handshake and a new id.
  set_tls_session_lifetime(0);
  tls_session r2(false);
  r2.process(resumption_hello(id));
  EXPECT_FALSE(r2.resumed());
  EXPECT_NE(r2.take_output().substr(44, 32), id);
  // The lifetime is a setting of the whole process and has to be put back for the tests that
  // follow.
  set_tls_session_lifetime(tls_session_lifetime);
}

TEST_F(TlsSessionTest, ClientRefusesAServerHelloItCannotAccept) {
  // The client offers only 000a at line-up with each row: 0004 is a suite it can speak but did not
  // offer, which must be refused just like 0009.
  struct {
    const char* version;
    const char* suite;
    const char* alert;
  } cases[] = {
      {"0301", "0004", "15030100020228"},  // not offered
      {"0301", "0009", "15030100020228"},  // not spoken
      {"0300", "000a", "15030100020246"},  // SSL 3.0
  };
  for (const auto& c : cases) {
    tls_session client(true);
    client.set_offered_suites(bytes("000a"));
    client.write(str("secret"));
    // The client's own hello is discarded, so that the later output is only its alert.
    client.take_output();
    // A minimal ServerHello: version, 32 bytes of random, an empty session id, the suite and null
    // compression.
    str body = hex_decode(str(c.version)) + str((unsigned char)9, 32) +
               str::x_00 + hex_decode(str(c.suite)) + str::x_00;
    str message =
        str("\x02", 1) + uint_to_bytes(unsigned(body.length()), 3) + body;
    client.process(str("\x16\x03\x01", 3) +
                   uint_to_bytes(unsigned(message.length()), 2) + message);
    EXPECT_EQ(std::string(hex_encode(client.take_output(), 0).c_str()), c.alert)
        << c.suite;
    EXPECT_TRUE(client.is_closed());
  }
}

}  // namespace
