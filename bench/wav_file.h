// WAV files for the benchmarks that read recordings.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/files.h"

// The 16 bytes of a format chunk: 8 kHz mono 16-bit PCM, and 8 kHz mono GSM
// (65-byte blocks).
inline const char wav_format_pcm16[] =
    "\x01\x00\x01\x00\x40\x1f\x00\x00\x80\x3e\x00\x00\x02\x00\x10\x00";
inline const char wav_format_gsm[] =
    "\x31\x00\x01\x00\x40\x1f\x00\x00\x59\x06\x00\x00\x41\x00\x00\x00";

// Writes a WAV file of the given data size with a final header: RIFF, the
// 16-byte format chunk, then data bytes (7 * i) & 0xff.
inline void write_wav_file(const char* path, int data_size,
                           const char* format) {
  std::string w = "RIFF";
  uint32_t riff = uint32_t(data_size + 36), fmt = 16,
           size = uint32_t(data_size);
  w.append(reinterpret_cast<char*>(&riff), 4);
  w += "WAVEfmt ";
  w.append(reinterpret_cast<char*>(&fmt), 4);
  w += std::string(format, 16);
  w += "data";
  w.append(reinterpret_cast<char*>(&size), 4);
  for (int i = 0; i < data_size; ++i) w += char((i * 7) & 0xff);
  write_file(str(w.data(), int(w.size())), str(path));
}
