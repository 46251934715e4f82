// Test signals for the codec checks, made at run time and never kept: speech
// from espeak-ng resampled by sox (without dither, so every run gets the
// same samples), a sox sweep, silence, full-scale squares
// and a 1-kHz tone. 8-kHz 16-bit mono unless said otherwise.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace codec_signals {

struct signal {
  std::string name;
  std::vector<int16_t> samples;
};

// A private folder, removed with what is left in it when the program ends.
inline std::string work_dir() {
  struct folder {
    std::string path;
    folder() {
      char tmpl[] = "/tmp/codec_signals_XXXXXX";
      const char* d = mkdtemp(tmpl);
      path = d ? d : "";
    }
    ~folder() {
      if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
  };
  static folder dir;
  return dir.path;
}

inline std::vector<int16_t> read_raw(const std::string& path) {
  std::vector<int16_t> v;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return v;
  int16_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 2, 4096, f)) > 0) v.insert(v.end(), buf, buf + n);
  std::fclose(f);
  return v;
}

// Runs a shell command; empty samples when it failed.
inline std::vector<int16_t> made_by(const std::string& command,
                                    const std::string& raw) {
  if (std::system(command.c_str()) != 0) return {};
  return read_raw(raw);
}

// Prompt-like sentences spoken by espeak-ng (en-us) at the given rate.
inline const std::vector<int16_t>& speech(int rate = 8000) {
  static std::vector<int16_t> at8k, at16k;
  std::vector<int16_t>& v = rate == 16000 ? at16k : at8k;
  if (!v.empty()) return v;
  std::string dir = work_dir();
  std::string wav = dir + "/speech.wav";
  std::string raw = dir + "/speech" + std::to_string(rate) + ".raw";
  std::string cmd =
      "espeak-ng -v en-us -w " + wav +
      " 'Welcome to the voice mail system. Please enter your mailbox "
      "number, followed by the pound key. You have three new messages. "
      "To listen to your messages, press one. To record a greeting, press "
      "two. The person you are calling is not available. Please leave a "
      "message after the tone. Goodbye.' && sox -D " +
      wav + " -r " + std::to_string(rate) +
      " -c 1 -b 16 -e signed-integer -t raw " + raw;
  v = made_by(cmd, raw);
  return v;
}

// sox sweep 200-3400 Hz over 5 s at -6 dB.
inline const std::vector<int16_t>& sweep() {
  static std::vector<int16_t> v;
  if (!v.empty()) return v;
  std::string raw = work_dir() + "/sweep.raw";
  v = made_by("sox -D -n -r 8000 -c 1 -b 16 -e signed-integer -t raw " + raw +
                  " synth 5 sine 200-3400 gain -6",
              raw);
  return v;
}

// Silence, full-scale squares of both polarities first and a 1-kHz tone.
inline std::vector<signal> synthetic() {
  std::vector<signal> out;
  out.push_back({"silence", std::vector<int16_t>(8000, 0)});
  for (int first : {1, -1}) {
    std::vector<int16_t> sq(8000);
    for (int i = 0; i < 8000; ++i)
      sq[i] = ((i / 20) % 2 == 0) == (first > 0) ? 32767 : -32768;
    out.push_back({first > 0 ? "square+" : "square-", sq});
  }
  std::vector<int16_t> tone(8000);
  for (int i = 0; i < 8000; ++i)
    tone[i] = static_cast<int16_t>(
        std::lround(16000 * std::sin(2 * M_PI * 1000 * i / 8000.0)));
  out.push_back({"tone1k", tone});
  return out;
}

// Every signal: speech and sweep (asserted present) and the synthetic ones.
inline std::vector<signal> all() {
  std::vector<signal> out;
  out.push_back({"speech", speech()});
  out.push_back({"sweep", sweep()});
  EXPECT_GT(out[0].samples.size(), 8000u) << "espeak-ng and sox are needed";
  EXPECT_EQ(out[1].samples.size(), 40000u) << "sox is needed";
  for (signal& s : synthetic()) out.push_back(std::move(s));
  return out;
}

}  // namespace codec_signals
