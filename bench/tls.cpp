// TLS sessions in process, no sockets: full and resumed handshakes per
// second (server key of 2048 bits, suites 0x000A and 0x0005 at TLS 1.0,
// 0xC02F at TLS 1.2 over X25519 and over P-256), and record throughput for
// 16,000- and 1,000-byte data under the four suites, protect and check, with
// the bytes per second.
#include <benchmark/benchmark.h>

#include "foundation/encoding.h"
#include "tls/root_certificates.h"
#include "tls/server_certificate.h"
#include "tls/tls_record.h"
#include "tls/tls_session.h"

namespace {

void setup_identity() {
  static bool done = [] {
    load_server_certificate(make_server_pem(2048, str("bench.test"), {}),
                            false);
    return true;
  }();
  (void)done;
}

// The client checks no chain against roots in the bench: it trusts the
// server's own certificate, set once.
void trust_own_certificate() {
  static bool done = [] {
    char t[] = "/tmp/bench_tls_XXXXXX";
    std::string dir = mkdtemp(t);
    std::string cmd = "mkdir -p " + dir + "/certs";
    if (std::system(cmd.c_str()) != 0) return false;
    str pem = server_certificate_pem();
    FILE* f = fopen((dir + "/certs/own.cer").c_str(), "w");
    fwrite(pem.data(), 1, size_t(pem.length()), f);
    fclose(f);
    load_root_certificates_from(str((dir + "/certs").c_str()));
    return true;
  }();
  (void)done;
}

bool handshake(tls_session& client, tls_session& server) {
  client.write(str("x"));
  for (int i = 0; i < 10; i++) {
    str a = client.take_output();
    if (!a.empty()) server.process(a);
    str b = server.take_output();
    if (!b.empty()) client.process(b);
    if (a.empty() && b.empty()) break;
  }
  return client.is_established() && server.is_established();
}

void BM_FullHandshake(benchmark::State& state) {
  setup_identity();
  trust_own_certificate();
  for (auto _ : state) {
    tls_session client(true), server(false);
    client.set_offered_suites(uint_to_bytes(unsigned(state.range(0)), 2));
    if (!handshake(client, server)) state.SkipWithError("handshake failed");
  }
  state.counters["handshakes/s"] = benchmark::Counter(
      double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullHandshake)
    ->Arg(0xC02F)
    ->Arg(0x000A)
    ->Arg(0x0005)
    ->Unit(benchmark::kMillisecond);

// A full TLS 1.2 handshake over one group (0x1D X25519, 0x17 P-256).
void BM_Tls12HandshakeByGroup(benchmark::State& state) {
  setup_identity();
  trust_own_certificate();
  for (auto _ : state) {
    tls_session client(true), server(false);
    client.set_offered_groups(uint_to_bytes(unsigned(state.range(0)), 2));
    if (!handshake(client, server)) state.SkipWithError("handshake failed");
  }
  state.counters["handshakes/s"] = benchmark::Counter(
      double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Tls12HandshakeByGroup)
    ->Arg(0x1D)
    ->Arg(0x17)
    ->Unit(benchmark::kMillisecond);

// The server's answer to a hello that offers a cached session (ServerHello,
// ChangeCipherSpec, Finished): the system's own client never offers a
// session id, so the hello is made here from a first full handshake's id.
void BM_ResumedHandshakeServer(benchmark::State& state) {
  setup_identity();
  trust_own_certificate();
  tls_session client(true), server(false);
  client.set_offered_suites(uint_to_bytes(unsigned(state.range(0)), 2));
  client.write(str("x"));
  server.process(client.take_output());
  str flight = server.take_output();
  client.process(flight);
  server.process(client.take_output());
  client.process(server.take_output());
  str id = flight.substr(5 + 4 + 2 + 32 + 1, 32);
  bool tls12 = state.range(0) == 0xC02F;
  str body = str(tls12 ? "\x03\x03" : "\x03\x01") + str((unsigned char)7, 32) +
             str(char(32), 1) + id + str("\x00\x02", 2) +
             uint_to_bytes(unsigned(state.range(0)), 2) + str("\x01\x00", 2);
  // TLS 1.2 needs x25519 among the supported groups.
  if (tls12) body += str("\x00\x08\x00\x0a\x00\x04\x00\x02\x00\x1d", 10);
  str message =
      str("\x01", 1) + uint_to_bytes(unsigned(body.length()), 3) + body;
  str hello = str("\x16\x03\x01", 3) +
              uint_to_bytes(unsigned(message.length()), 2) + message;
  for (auto _ : state) {
    tls_session s(false);
    s.process(hello);
    if (!s.resumed()) state.SkipWithError("not resumed");
  }
  state.counters["handshakes/s"] = benchmark::Counter(
      double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ResumedHandshakeServer)->Arg(0xC02F)->Arg(0x000A)->Arg(0x0005);

void BM_Records(benchmark::State& state) {
  // Rows 0 to 2 of tls_suites, 3 the TLS 1.2 suite.
  const tls_suite& suite = state.range(0) < tls_suite_count
                               ? tls_suites[state.range(0)]
                               : tls_suite_ecdhe_aes128_gcm;
  int size = int(state.range(1));
  tls_direction dir;
  dir.mac_secret = str((unsigned char)1, suite.mac_length);
  dir.key = str((unsigned char)2, suite.key_length);
  dir.iv = str((unsigned char)3, suite.iv_length);
  tls_record_layer writer, reader;
  writer.start_write(suite, dir, str("\x03\x01"));
  reader.start_read(suite, dir);
  str data((unsigned char)'d', size);
  str version("\x03\x01");
  for (auto _ : state) {
    str records = writer.encrypt_records(data, 23);
    int pos = 0;
    while (pos + 5 <= records.length()) {
      int length = records.get_u16_be(pos + 3);
      str plain;
      if (!reader.decrypt_record(23, version, records.substr(pos + 5, length),
                                 plain))
        state.SkipWithError("record refused");
      pos += 5 + length;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
  state.SetLabel(str::hex_number(unsigned(suite.code), 4).c_str());
}
BENCHMARK(BM_Records)
    ->Args({0, 16000})
    ->Args({0, 1000})
    ->Args({1, 16000})
    ->Args({1, 1000})
    ->Args({2, 16000})
    ->Args({2, 1000})
    ->Args({3, 16000})
    ->Args({3, 1000});

}  // namespace

BENCHMARK_MAIN();
