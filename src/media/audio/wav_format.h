// The WAV file format as the audio code reads and writes it: the headers of
// the files the system writes, the chunk walk, and the join of two files.
// Pure functions of bytes, except wav_concatenate, which reads and writes
// files directly; no lock.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/str.h"

constexpr int wav_tag_pcm = 1;
constexpr int wav_tag_ulaw = 7;
constexpr int wav_tag_gsm = 49;
constexpr int wav_tag_extensible = 0xFFFE;
constexpr int wav_pcm_header_bytes = 44;
constexpr int wav_gsm_header_bytes = 60;
constexpr int wav_pcm_data_size_at = 40;
constexpr int wav_gsm_data_size_at = 56;
constexpr int wav_gsm_fact_at = 48;
constexpr int wav_riff_size_at = 4;
constexpr int gsm_block_bytes = 65;     // two WAV49 frames
constexpr int gsm_block_samples = 320;  // 40 ms
constexpr int wav_piece_bytes = 160;    // 10 ms of 16-bit samples

// What the chunk walk found in a file held in memory. Chunks of odd size
// are followed by one pad byte. A data size of 0 or one past the end of the
// file runs to the end of the file (`data_cut` tells the latter).
struct wav_layout {
  bool riff = false;  // "RIFF" at 0 and "WAVE" at 8
  bool has_fmt = false;
  bool has_data = false;
  int tag = 0;       // the whole 16-bit format tag
  int channels = 0;  // low byte of the channel count
  int rate = 0;      // low 16 bits of the sample rate
  int bits = 0;      // bits per sample
  int64_t data_offset = 0;
  int64_t data_size = 0;
  bool data_cut = false;
};

// Walks the chunks of `n` bytes; never reads past them.
wav_layout wav_walk(const unsigned char* bytes, int64_t n);

// True for the formats that are played: 16-bit PCM (tag 1, or 0xFFFE with
// 16 bits per sample), mu-law (7) and GSM 06.10 (49).
bool wav_format_played(const wav_layout& layout);

// The header of a file the system writes: the GSM header (60 bytes, fact
// count data_size / 65 * 320) for tag 49, else the 16-bit PCM header (44
// bytes); RIFF size header length - 8 + data_size.
std::string wav_header(int tag, uint32_t data_size);

struct wav_parsed {
  int tag = 0;  // low byte of the format tag; 0 when not a WAV file
  str data;
};
// The format tag and data bytes of a whole file's contents; tag 0 and empty
// data when it is not RIFF/WAVE or lacks "fmt " or "data".
wav_parsed wav_parse(const str& contents);

// Writes target as the first file's data followed by the second's, under
// the header of their common format (replacing target through write_file).
// Files that differ in format: logged "Cannot append %s to %s: Different
// codec" (media, level 3), target left as it was, false. An unreadable
// source counts as format 0 without data. Runs on the caller's thread.
bool wav_concatenate(const str& target, const str& first, const str& second);

// Little-endian helpers of the headers.
uint32_t wav_get32(const unsigned char* p);
uint16_t wav_get16(const unsigned char* p);
void wav_put32(unsigned char* p, uint32_t v);
