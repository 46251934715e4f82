// tone_reference rx FILE ulaw|alaw   prints the keys spandsp's DTMF receiver
//                                     hears in the G.711 octets of FILE
// tone_reference cng FILE SECONDS     writes SECONDS of spandsp's fax calling
//                                     tone (CNG) as PCMU octets to FILE
// The reference receiver and tone source of the end-to-end digit tests.
//
// Test support only: not part of the installed program.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/codecs/g711.h"

// clang-format off
extern "C" {
#include <spandsp/telephony.h>
#include <spandsp/logging.h>
#include <spandsp/super_tone_rx.h>
#include <spandsp/dtmf.h>
#include <spandsp/async.h>
#include <spandsp/fsk.h>
#include <spandsp/modem_connect_tones.h>
}
// clang-format on

namespace {

int usage() {
  fputs("usage: tone_reference rx FILE ulaw|alaw | cng FILE SECONDS\n", stderr);
  return 1;
}

bool read_file(const char* path, std::string& out) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return true;
}

int receive(const char* path, const char* law) {
  std::string octets;
  if (!read_file(path, octets)) {
    fprintf(stderr, "cannot read %s\n", path);
    return 1;
  }
  bool alaw = strcmp(law, "alaw") == 0;
  std::vector<int16_t> samples;
  samples.reserve(octets.size());
  for (char c : octets)
    samples.push_back(alaw ? g711::alaw_decode(uint8_t(c))
                           : g711::ulaw_decode(uint8_t(c)));
  dtmf_rx_state_t* rx = dtmf_rx_init(nullptr, nullptr, nullptr);
  std::string keys;
  char got[129];
  for (size_t at = 0; at < samples.size(); at += 160) {
    int n = int(std::min<size_t>(160, samples.size() - at));
    dtmf_rx(rx, samples.data() + at, n);
    int k = dtmf_rx_get(rx, got, 128);
    keys.append(got, size_t(k));
  }
  dtmf_rx_free(rx);
  printf("%s\n", keys.c_str());
  return 0;
}

int fax_tone(const char* path, int seconds) {
  std::vector<int16_t> v(size_t(seconds) * 8000);
  modem_connect_tones_tx_state_t* tx =
      modem_connect_tones_tx_init(nullptr, MODEM_CONNECT_TONES_FAX_CNG);
  modem_connect_tones_tx(tx, v.data(), int(v.size()));
  modem_connect_tones_tx_free(tx);
  FILE* f = fopen(path, "wb");
  if (!f) {
    fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  for (int16_t s : v) fputc(g711::ulaw_encode(s), f);
  return fclose(f) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage();
  if (strcmp(argv[1], "rx") == 0) return receive(argv[2], argv[3]);
  if (strcmp(argv[1], "cng") == 0) return fax_tone(argv[2], atoi(argv[3]));
  return usage();
}
