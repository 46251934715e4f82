// Hex, Base64, address texts and message framing.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "foundation/encoding.h"
#include "foundation/ip_address.h"
#include "foundation/message_text.h"

namespace {

str random_str(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = char(rng());
  return str(s.data(), n);
}

void BM_hex_encode_1k(benchmark::State& state) {
  str data = random_str(1024, 1);
  for (auto _ : state) benchmark::DoNotOptimize(hex_encode(data, 0));
  state.SetBytesProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_hex_encode_1k);

void BM_hex_decode_1k(benchmark::State& state) {
  str text = hex_encode(random_str(1024, 2), 0);
  for (auto _ : state) benchmark::DoNotOptimize(hex_decode(text));
  state.SetBytesProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_hex_decode_1k);

void BM_base64_encode_1k(benchmark::State& state) {
  str data = random_str(1024, 3);
  for (auto _ : state) benchmark::DoNotOptimize(base64_encode(data, 18));
  state.SetBytesProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_base64_encode_1k);

void BM_base64_decode_1k(benchmark::State& state) {
  str text = base64_encode(random_str(1024, 4), 18);
  for (auto _ : state) benchmark::DoNotOptimize(base64_decode(text));
  state.SetBytesProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_base64_decode_1k);

void BM_ip_to_text_v4(benchmark::State& state) {
  str a = ip_from_text(str("192.168.17.254"));
  for (auto _ : state) benchmark::DoNotOptimize(ip_to_text(a, 0));
}
BENCHMARK(BM_ip_to_text_v4);

void BM_ip_to_text_v6(benchmark::State& state) {
  str a = ip_from_text(str("2001:db8:85a3::8a2e:370:7334"));
  for (auto _ : state) benchmark::DoNotOptimize(ip_to_text(a, 1));
}
BENCHMARK(BM_ip_to_text_v6);

void BM_ip_from_text_v4(benchmark::State& state) {
  str t("192.168.17.254");
  for (auto _ : state) benchmark::DoNotOptimize(ip_from_text(t));
}
BENCHMARK(BM_ip_from_text_v4);

void BM_ip_from_text_v6(benchmark::State& state) {
  str t("[2001:db8:85a3::8a2e:370:7334]");
  for (auto _ : state) benchmark::DoNotOptimize(ip_from_text(t));
}
BENCHMARK(BM_ip_from_text_v6);

str sip_headers() {
  return str(
      "INVITE sip:200@pbx.example.com SIP/2.0\r\n"
      "Via: SIP/2.0/TCP 192.0.2.10:5060;branch=z9hG4bK776asdhds;rport\r\n"
      "Max-Forwards: 70\r\n"
      "To: <sip:200@pbx.example.com>\r\n"
      "From: \"Alice\" <sip:100@pbx.example.com>;tag=1928301774\r\n"
      "Call-ID: a84b4c76e66710@192.0.2.10\r\n"
      "CSeq: 314159 INVITE\r\n"
      "Contact: <sip:100@192.0.2.10:5060;transport=tcp>\r\n"
      "Allow: INVITE, ACK, CANCEL, OPTIONS, BYE, REFER, NOTIFY, INFO, "
      "UPDATE\r\n"
      "Supported: replaces, timer\r\n"
      "User-Agent: Example Phone 1.0\r\n"
      "Content-Type: application/octet-stream\r\n"
      "Content-Length: 65536\r\n"
      "\r\n");
}

// A 64 KB body arriving in 1 KB chunks: the reader calls message_length after
// each chunk, which rescans the header block every time. Reported per chunk.
void BM_message_length_64k_in_1k_chunks(benchmark::State& state) {
  str whole = sip_headers();
  whole += random_str(65536, 5);
  int chunks = (whole.length() + 1023) / 1024;
  for (auto _ : state) {
    for (int k = 1; k <= chunks; k++)
      benchmark::DoNotOptimize(message_length(whole.left(k * 1024), 1));
  }
  state.SetItemsProcessed(state.iterations() * chunks);
}
BENCHMARK(BM_message_length_64k_in_1k_chunks);

void BM_message_length_small(benchmark::State& state) {
  str msg =
      str("OPTIONS sip:pbx.example.com SIP/2.0\r\nVia: SIP/2.0/UDP "
          "192.0.2.10;branch=z9hG4bK1\r\n"
          "Call-ID: x@y\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n");
  for (auto _ : state) benchmark::DoNotOptimize(message_length(msg, 1));
}
BENCHMARK(BM_message_length_small);

// str::header_value rescans from the text's start on each call.
void BM_header_value_first(benchmark::State& state) {
  str h = sip_headers();
  str name("Via");
  for (auto _ : state)
    benchmark::DoNotOptimize(h.header_value(name, str::null, ':', str::lws));
}
BENCHMARK(BM_header_value_first);

void BM_header_value_last(benchmark::State& state) {
  str h = sip_headers();
  str name("Content-Length"), compact("l");
  for (auto _ : state)
    benchmark::DoNotOptimize(h.header_value(name, compact, ':', str::lws));
}
BENCHMARK(BM_header_value_last);

}  // namespace

BENCHMARK_MAIN();
