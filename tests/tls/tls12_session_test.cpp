// TLS 1.2 sessions in process: both roles, resumption at the version made,
// the version choice, and refusals of bad key shares, records and
// signatures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "../support/temp_dir.h"
#include "foundation/encoding.h"
#include "tls/root_certificates.h"
#include "tls/server_certificate.h"
#include "tls/tls_session.h"

namespace {

const str& pem() {
  static str p = make_server_pem(1024, str("pbx.test"), {});
  return p;
}

class Tls12Test : public ::testing::Test {
 protected:
  // The server's own certificate is the client's one trusted root.
  void SetUp() override {
    load_server_certificate(pem(), false);
    std::string text = pem().c_str();
    std::system(("mkdir -p " + dir.path + "/certs").c_str());
    dir.write("certs/own.cer", text.substr(0, text.find("-----BEGIN RSA")));
    load_root_certificates_from(str((dir.path + "/certs").c_str()));
  }
  void TearDown() override { load_root_certificates_from(str("/nonexistent")); }
  temp_dir dir;
  static void pump(tls_session& client, tls_session& server) {
    for (int i = 0; i < 20; i++) {
      str a = client.take_output();
      if (!a.empty()) server.process(a);
      str b = server.take_output();
      if (!b.empty()) client.process(b);
      if (a.empty() && b.empty()) return;
    }
  }
};

str hex(const char* h) { return hex_decode(str(h)); }

str record(int type, const char* version, const str& body) {
  return str((unsigned char)type, 1) + hex(version) +
         uint_to_bytes(unsigned(body.length()), 2) + body;
}

str handshake(int type, const str& body) {
  return str((unsigned char)type, 1) +
         uint_to_bytes(unsigned(body.length()), 3) + body;
}

// A ClientHello at TLS 1.2 with the suites (hex) and supported groups.
str client_hello(const char* suites, const char* groups) {
  str s = hex(suites), g = hex(groups);
  str ext = hex("000a") + uint_to_bytes(unsigned(g.length() + 2), 2) +
            uint_to_bytes(unsigned(g.length()), 2) + g;
  str body = hex("0303") + str((unsigned char)5, 32) + str::x_00 +
             uint_to_bytes(unsigned(s.length()), 2) + s + hex("0100") +
             uint_to_bytes(unsigned(ext.length()), 2) + ext;
  return record(22, "0301", handshake(1, body));
}

TEST_F(Tls12Test, BothRolesCarryDataAtTls12WithTheGcmSuite) {
  tls_session client(true), server(false);
  client.write(str("REGISTER sip:pbx.test SIP/2.0"));
  pump(client, server);
  ASSERT_TRUE(client.is_established());
  ASSERT_TRUE(server.is_established());
  EXPECT_EQ(server.version(), 0x0303);
  EXPECT_EQ(client.suite_code(), 0xC02F);
  EXPECT_EQ(server.take_input(), "REGISTER sip:pbx.test SIP/2.0");
  str big(std::string(50000, 'y').c_str());
  server.write(big);
  str wire = server.take_output();
  // Four records of at most 16,000 bytes, each with nonce and tag.
  EXPECT_EQ(wire.length(), 50000 + 4 * (5 + 8 + 16));
  client.process(wire);
  EXPECT_EQ(client.take_input(), big);
}

TEST_F(Tls12Test, TheVersionFollowsTheOffer) {
  struct {
    const char* suites;
    const char* groups;
    const char* answer;  // the first bytes of the server's output
    int group;           // the ECDHE group chosen
  } rows[] = {
      {"c02f000a", "001d", "160303", 0x1d},          // TLS 1.2
      {"c02f000a", "0017", "160303", 0x17},          // P-256 alone
      {"c02f000a", "00170018001d", "160303", 0x1d},  // X25519 preferred
      {"c02f000a", "0018", "160301", 0},             // no group here: TLS 1.0
      {"c02f", "00180019", "15030100020228", 0},     // nothing left: alert 40
      {"000a", "001d", "160301", 0},
  };
  for (auto& r : rows) {
    tls_session server(false);
    server.process(client_hello(r.suites, r.groups));
    str out = hex_encode(server.take_output(), 0);
    EXPECT_EQ(out.left(int(strlen(r.answer))), r.answer)
        << r.suites << " " << r.groups;
    EXPECT_EQ(server.group(), r.group) << r.groups;
  }
}

TEST_F(Tls12Test, BothRolesAgreeOverP256) {
  tls_session client(true), server(false);
  client.set_offered_groups(hex("0017"));
  client.write(str("OPTIONS sip:pbx.test SIP/2.0"));
  pump(client, server);
  ASSERT_TRUE(client.is_established());
  ASSERT_TRUE(server.is_established());
  EXPECT_EQ(server.group(), 0x17);
  EXPECT_EQ(client.group(), 0x17);
  EXPECT_EQ(server.take_input(), "OPTIONS sip:pbx.test SIP/2.0");
  server.write(str("SIP/2.0 200 OK"));
  client.process(server.take_output());
  EXPECT_EQ(client.take_input(), "SIP/2.0 200 OK");
}

// The server's flight to a client hello, and the server.
struct started {
  tls_session client{true}, server{false};
  str flight;
  explicit started(const char* groups = "001d") {
    client.set_offered_groups(hex(groups));
    client.write(str("x"));
    server.process(client.take_output());
    flight = server.take_output();
  }
};

TEST_F(Tls12Test, BadKeySharesAreRefused) {
  str g =
      hex("046b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296"
          "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5");
  str off_curve = g;
  off_curve.writable_data()[64] ^= 1;
  str compressed = hex("03") + g.substr(1, 32);
  struct {
    const char* groups;
    str message;
    int alert;
  } rows[] = {
      {"001d", handshake(16, hex("1e") + str((unsigned char)1, 30)), 50},
      {"001d", handshake(16, hex("20") + str((unsigned char)0, 32)), 47},
      {"001d", handshake(16, hex("20") + str((unsigned char)1, 31)), 50},
      {"0017", handshake(16, hex("41") + g), 0},  // the base point: accepted
      {"0017", handshake(16, hex("41") + off_curve), 47},
      {"0017", handshake(16, hex("41") + g.left(64)), 50},
      {"0017", handshake(16, hex("21") + compressed), 50},
      {"0017", handshake(16, hex("20") + str((unsigned char)9, 32)), 50},
      {"0017", handshake(16, hex("41") + str((unsigned char)0, 65)), 47},
  };
  for (auto& r : rows) {
    started s(r.groups);
    if (r.alert == 0) {
      s.server.process(record(22, "0303", r.message));
      EXPECT_FALSE(s.server.is_closed());
      EXPECT_TRUE(s.server.take_output().empty());
      continue;
    }
    s.server.process(record(22, "0303", r.message));
    str out = s.server.take_output();
    EXPECT_TRUE(s.server.is_closed());
    EXPECT_EQ(hex_encode(out, 0),
              hex_encode(record(21, "0303",
                                str((unsigned char)2, 1) +
                                    str((unsigned char)r.alert, 1)),
                         0));
  }
}

TEST_F(Tls12Test, AServerKeyExchangeWithABadSignatureIsRefused) {
  started s;
  // The ServerHelloDone record ends the flight; the byte before it is the
  // signature's last.
  int done = s.flight.length() - 9;
  ASSERT_EQ(hex_encode(s.flight.substr(done), 0), "16030300040e000000");
  str bad = s.flight;
  bad.writable_data()[done - 1] ^= 1;
  s.client.process(bad);
  EXPECT_TRUE(s.client.is_closed());
  EXPECT_EQ(hex_encode(s.client.take_output(), 0), "15030300020233");
}

TEST_F(Tls12Test, ChangedReplayedAndShortRecordsCloseTheSession) {
  enum { flip_tag, flip_nonce, replay, truncate, empty_fragment, too_long };
  for (int fault :
       {flip_tag, flip_nonce, replay, truncate, empty_fragment, too_long}) {
    tls_session client(true), server(false);
    client.write(str("x"));
    pump(client, server);
    ASSERT_TRUE(client.is_established());
    server.take_input();
    server.write(str("first"));
    str first = server.take_output();
    server.write(str("second"));
    str second = server.take_output();
    str wire = first;
    switch (fault) {
      case flip_tag: wire.writable_data()[wire.length() - 1] ^= 0x80; break;
      case flip_nonce: wire.writable_data()[6] ^= 1; break;
      case replay: wire = first + first; break;
      case truncate:
        wire = first.left(3) + hex("0014") + first.substr(5, 20);
        break;
      case empty_fragment: wire = first.left(3) + hex("0000"); break;
      case too_long:
        wire = first.left(3) + hex("4019") + str((unsigned char)0, 0x4019);
        break;
    }
    client.process(wire);
    EXPECT_TRUE(client.is_closed()) << fault;
    str alert = client.take_output();
    // One protected alert record: header, nonce, two bytes, tag.
    EXPECT_EQ(alert.length(), 5 + 8 + 2 + 16) << fault;
    EXPECT_EQ(int(alert[0]), 21);
    client.process(second);
    EXPECT_TRUE(client.take_input().empty() || fault == replay) << fault;
  }
}

TEST_F(Tls12Test, ResumptionKeepsTheVersionItWasMadeWith) {
  tls_session client(true), server(false);
  client.write(str("x"));
  server.process(client.take_output());
  str flight = server.take_output();
  str id = flight.substr(44, 32);
  client.process(flight);
  pump(client, server);
  ASSERT_TRUE(server.is_established());
  auto hello = [&](const char* version, const char* suites) {
    str s = hex(suites);
    // Our client made the session with the extended master secret.
    str ext = hex("000a00040002001d00170000");
    str body = hex(version) + str((unsigned char)9, 32) + str("\x20", 1) + id +
               uint_to_bytes(unsigned(s.length()), 2) + s + hex("0100") +
               uint_to_bytes(unsigned(ext.length()), 2) + ext;
    return record(22, "0301", handshake(1, body));
  };
  tls_session again(false);
  again.process(hello("0303", "c02f000a"));
  EXPECT_TRUE(again.resumed());
  EXPECT_EQ(again.take_output().substr(44, 32), id);
  // The same id offered at TLS 1.0 only gets a new full handshake.
  tls_session older(false);
  older.process(hello("0301", "000a"));
  EXPECT_FALSE(older.resumed());
  EXPECT_EQ(older.suite_code(), 0x000A);
}

// RFC 7627 5.3: the cache remembers whether a session used the extended
// master secret, and a hello that offers the session back is judged by
// whether it offers the extension again.
TEST_F(Tls12Test, ResumptionFollowsTheExtendedMasterSecretOfTheSession) {
  struct {
    const char* name;
    bool made_with;     // the full handshake offered the extension
    bool offered_with;  // the resuming hello offers it
    bool resumed;
    bool refused;  // handshake_failure alert, no ServerHello
  } cases[] = {
      {"both with", true, true, true, false},
      {"made with, offered without", true, false, false, true},
      {"made without, offered with", false, true, false, false},
      {"both without", false, false, true, false},
  };
  auto hello = [](const str& id, bool ems) {
    str s = hex("c02f");
    str ext = hex("000a00040002001d000d000400020401");
    if (ems) ext += hex("00170000");
    str body = hex("0303") + str((unsigned char)9, 32) + str("\x20", 1) + id +
               uint_to_bytes(unsigned(s.length()), 2) + s + hex("0100") +
               uint_to_bytes(unsigned(ext.length()), 2) + ext;
    return record(22, "0301", handshake(1, body));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tls_session client(true), server(false);
    client.set_extended_master_offer(c.made_with);
    client.write(str("x"));
    str offer = client.take_output();
    EXPECT_EQ(offer.find(hex("00170000")) >= 0, c.made_with);
    server.process(offer);
    str flight = server.take_output();
    str id = flight.substr(44, 32);
    client.process(flight);
    pump(client, server);
    ASSERT_TRUE(server.is_established());
    tls_session again(false);
    again.process(hello(id, c.offered_with));
    str answer = again.take_output();
    EXPECT_EQ(again.resumed(), c.resumed);
    if (c.refused) {
      // One fatal handshake_failure alert and nothing else.
      EXPECT_EQ(answer, hex("15030300020228"));
    } else {
      ASSERT_GE(answer.length(), 76);
      EXPECT_EQ(answer.substr(44, 32) == id, c.resumed);
    }
  }
}

}  // namespace
