// WAV files: the reader on every format and broken file, speeds, the cache
// and the audio file thread's requests, the writer, and the join of files.
// Fixtures are made by sox or byte by byte in a fresh working folder; the
// requests are carried out by the test (audio_run_requests) where the
// server's audio file thread would.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/work_dir.h"
#include "bus/queues.h"
#include "foundation/process_facts.h"
#include "media/audio/audio_files.h"
#include "media/audio/media_objects.h"
#include "media/audio/wav_cache.h"
#include "media/audio/wav_format.h"
#include "media/codecs/g711.h"
#include "media_log.h"

namespace {

using media_test::text_of;

std::string file_bytes(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void put_file(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

void sox(const std::string& args) {
  ASSERT_EQ(std::system(("sox -D " + args + " 2>/dev/null").c_str()), 0)
      << args;
}

std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = char(v >> (8 * i));
  return s;
}

std::string le16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }

// A RIFF file of the given chunks after "WAVE".
std::string riff(const std::string& chunks) {
  return "RIFF" + le32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks;
}

std::string chunk(const std::string& id, const std::string& body,
                  int64_t size = -1) {
  return id + le32(size < 0 ? uint32_t(body.size()) : uint32_t(size)) + body;
}

std::string fmt_body(int tag, int channels, int rate, int bits) {
  return le16(uint16_t(tag)) + le16(uint16_t(channels)) + le32(rate) +
         le32(rate * channels * bits / 8) +
         le16(uint16_t(channels * bits / 8)) + le16(uint16_t(bits));
}

// 16-bit samples 0, 1, 2, ... as PCM data bytes.
std::string ramp_bytes(int samples) {
  std::string s;
  for (int i = 0; i < samples; ++i) s += le16(uint16_t(i));
  return s;
}

std::string pcm_file(const std::string& data) {
  return riff(chunk("fmt ", fmt_body(1, 1, 8000, 16)) + chunk("data", data));
}

// The FileWritten messages of the file waiting for the application.
int files_written(const std::string& name) {
  int n = 0;
  ctrl_queue_mutex.lock();
  for (const str& t : ctrl_queue) {
    std::string m = text_of(t);
    if (m.find("FileWritten") != std::string::npos &&
        m.find("<File>" + name + "</File>") != std::string::npos)
      ++n;
  }
  ctrl_queue_mutex.unlock();
  return n;
}

int count_prefix(const std::string& prefix, int level) {
  int n = 0;
  log_mutex.lock();
  for (const log_entry& e : log_entries)
    if (text_of(e.text).rfind(prefix, 0) == 0 && e.level == level) ++n;
  log_mutex.unlock();
  return n;
}

std::string all_logs() {
  std::string out;
  for (const std::string& t : media_test::log_texts()) out += t + "\n";
  return out;
}

class WavFiles : public ::testing::Test {
 protected:
  work_dir dir;
  int references_before = 0;
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    media_test::log_capture_start();
    audio_reset_for_test();
    references_before = audio_references();
    flash_operation = false;
    drop_ctrl_queue();
  }
  static void drop_ctrl_queue() {
    ctrl_queue_mutex.lock();
    ctrl_queue.clear();
    ctrl_queue_mutex.unlock();
  }
  void TearDown() override {
    audio_run_requests();
    audio_reset_for_test();
    flash_operation = false;
    drop_ctrl_queue();
    media_test::log_capture_stop();
  }
  // Opens and loads the file in the reader.
  void open(wav_reader& r, const std::string& name, bool keep = false) {
    r.open(str(name.c_str()), keep);
    audio_run_requests();
  }
  // Reads 160-byte pieces until an empty read (at most `limit`).
  std::vector<std::string> pieces(wav_reader& r, int limit = 100000) {
    std::vector<std::string> out;
    for (int k = 0; k < limit; ++k) {
      str p = r.read(160);
      if (p.empty()) break;
      out.push_back(text_of(p));
    }
    return out;
  }
};

TEST_F(WavFiles, PcmReadsInPiecesAndEnds) {
  std::string data = ramp_bytes(4000);
  put_file("p.wav", pcm_file(data));
  wav_reader r;
  open(r, "p.wav");
  auto got = pieces(r);
  ASSERT_EQ(got.size(), 50u);
  EXPECT_EQ(got[0], data.substr(0, 160));
  EXPECT_EQ(got[49], data.substr(49 * 160, 160));
  EXPECT_EQ(r.duration(), 500);
  EXPECT_TRUE(r.read(160).empty());
}

TEST_F(WavFiles, UlawExpandsThroughTheTable) {
  std::string data;
  for (int i = 0; i < 800; ++i) data += char(i * 7 & 0xFF);
  put_file("u.wav",
           riff(chunk("fmt ", fmt_body(7, 1, 8000, 8)) + chunk("data", data)));
  wav_reader r;
  open(r, "u.wav");
  auto got = pieces(r);
  ASSERT_EQ(got.size(), 10u);
  for (int i = 0; i < 800; ++i) {
    int16_t v;
    std::memcpy(&v, got[i / 80].data() + (i % 80) * 2, 2);
    ASSERT_EQ(v, g711::ulaw_to_linear[uint8_t(data[i])]) << i;
  }
  EXPECT_EQ(r.duration(), 100);
}

TEST_F(WavFiles, GsmMatchesSoxDecoding) {
  sox("-n -r 8000 -c 1 -e gsm-full-rate g.wav synth 0.5 sine 440 sine 1200");
  std::string reference = shell_output("sox g.wav -t raw -e signed -b 16 -");
  wav_reader r;
  open(r, "g.wav");
  std::string decoded;
  for (const std::string& p : pieces(r)) decoded += p;
  ASSERT_FALSE(decoded.empty());
  EXPECT_EQ(decoded.size(), reference.size());
  EXPECT_TRUE(decoded == reference) << "first samples differ";
  EXPECT_EQ(r.duration(), int(decoded.size() / 2 / 8));
}

TEST_F(WavFiles, GsmTwoBlocksGiveEightPieces) {
  sox("-n -r 8000 -c 1 -e gsm-full-rate g.wav synth 0.08 sine 440");
  std::string f = file_bytes("g.wav");
  wav_layout l = wav_walk(reinterpret_cast<const unsigned char*>(f.data()),
                          int64_t(f.size()));
  ASSERT_EQ(l.tag, wav_tag_gsm);
  ASSERT_EQ(l.data_size, 130);
  wav_reader r;
  open(r, "g.wav");
  EXPECT_EQ(pieces(r).size(), 8u);
  EXPECT_EQ(r.duration(), 80);
}

TEST_F(WavFiles, SilenceNamesAndOrdinaryNames) {
  wav_reader r;
  r.open("space10", false);
  EXPECT_EQ(r.duration(), 1000);
  auto got = pieces(r, 1000);
  ASSERT_EQ(got.size(), 100u);
  EXPECT_EQ(got[0], std::string(160, '\0'));
  // "space", "space0" and "spacex" are files (missing here): they end.
  for (const char* name : {"space", "space0", "spacex"}) {
    open(r, name);
    EXPECT_TRUE(r.is_open());
    EXPECT_TRUE(r.read(160).empty()) << name;
  }
  EXPECT_EQ(count_prefix("Could not open WAV file space0", 3), 1);
}

TEST_F(WavFiles, NotYetLoadedReadsSilenceThenTheFile) {
  put_file("p.wav", pcm_file(ramp_bytes(400)));
  wav_reader r;
  r.open("p.wav", false);
  EXPECT_EQ(text_of(r.read(160)), std::string(160, '\0'));
  EXPECT_FALSE(r.is_parsed());
  audio_run_requests();
  EXPECT_EQ(text_of(r.read(160)), ramp_bytes(80));
  EXPECT_TRUE(r.is_parsed());
}

TEST_F(WavFiles, Speeds) {
  std::string data = ramp_bytes(480);  // six pieces
  put_file("p.wav", pcm_file(data));
  auto piece = [&](int k) { return data.substr(size_t(k) * 160, 160); };
  struct speed_case {
    int speed;
    int skip_ms;
    std::vector<int> expect;  // piece numbers; -1 silence
  } cases[] = {
      {1, 0, {0, 1, 2, 3, 4, 5}},
      {2, 0, {0, 2, 4}},
      {0, 30, {-1, -1, -1}},
      {-1, 50, {5, 4, 3, 2, 1, 0, -1, -1}},
  };
  for (const speed_case& c : cases) {
    wav_reader r;
    open(r, "p.wav");
    r.read(0);  // reads the header
    r.skip(c.skip_ms);
    r.set_speed(c.speed);
    std::vector<std::string> got;
    for (size_t k = 0; k < c.expect.size(); ++k)
      got.push_back(text_of(r.read(160)));
    for (size_t k = 0; k < c.expect.size(); ++k)
      EXPECT_EQ(got[k],
                c.expect[k] < 0 ? std::string(160, '\0') : piece(c.expect[k]))
          << "speed " << c.speed << " read " << k;
    if (c.speed == 0) {
      r.set_speed(1);
      EXPECT_EQ(text_of(r.read(160)), piece(3)) << "the pause kept its place";
    }
    if (c.speed == 1) EXPECT_TRUE(r.read(160).empty());
    if (c.speed < 0) EXPECT_EQ(r.speed(), -1);  // the handle keeps its own
  }
}

TEST_F(WavFiles, SkipByFormatAndGsmRewind) {
  sox("-n -r 8000 -c 1 -e gsm-full-rate g.wav synth 1 sine 440");
  sox("-n -r 8000 -c 1 -e u-law u.wav synth 1 sine 440");
  put_file("p.wav", pcm_file(ramp_bytes(8000)));
  struct skip_case {
    const char* file;
    int ms;
    int expect_left_ms;  // duration still to play after the skip
  } cases[] = {
      {"p.wav", 30, 970}, {"p.wav", 9, 1000},  {"p.wav", 5000, 0},
      {"u.wav", 25, 980}, {"g.wav", 39, 1000}, {"g.wav", 85, 920},
  };
  for (const skip_case& c : cases) {
    wav_reader r;
    open(r, c.file);
    r.read(0);
    int total = r.duration();
    r.skip(c.ms);
    int left = int(pieces(r).size()) * 10;
    if (std::string(c.file) == "g.wav") left = (left + 39) / 40 * 40;
    EXPECT_EQ(left, c.expect_left_ms - (1000 - total)) << c.file << " " << c.ms;
  }
  wav_reader fresh, used;
  open(fresh, "g.wav");
  open(used, "g.wav");
  std::string first = text_of(fresh.read(160));
  for (int k = 0; k < 37; ++k) used.read(160);
  used.rewind();
  EXPECT_EQ(text_of(used.read(160)), first);
}

TEST_F(WavFiles, StereoAndWideFilesAreLoggedAndPlayed) {
  put_file("s.wav", riff(chunk("fmt ", fmt_body(1, 2, 8000, 16)) +
                         chunk("data", ramp_bytes(160))));
  put_file("w.wav", riff(chunk("fmt ", fmt_body(1, 1, 16000, 16)) +
                         chunk("data", ramp_bytes(160))));
  wav_reader a, b;
  open(a, "s.wav");
  open(b, "w.wav");
  EXPECT_EQ(pieces(a).size(), 2u);
  EXPECT_EQ(pieces(b).size(), 2u);
  EXPECT_EQ(
      media_test::log_count("WAV: File s.wav has 2 channels (should be 1)", 2),
      1);
  EXPECT_EQ(
      media_test::log_count(
          "WAV: File w.wav has a sampling rate of 16000 (should be 8000)", 2),
      1);
}

TEST_F(WavFiles, BrokenFilesEndWithTheirLine) {
  std::string fmt = chunk("fmt ", fmt_body(1, 1, 8000, 16));
  std::string gsm_fmt = chunk("fmt ", fmt_body(49, 1, 8000, 0).substr(0, 14) +
                                          le16(0) + le16(2) + le16(320));
  struct bad_case {
    const char* name;
    std::string bytes;
    int pieces;
    const char* line;  // logged at level 2 or 3; null for none
  } cases[] = {
      {"empty.wav", "", 0, "WAV: File empty.wav is not a WAV file"},
      {"short.wav", "RIFF1234WAV", 0, "WAV: File short.wav is not a WAV"},
      {"nowave.wav", "RIFF" + le32(40) + "WAVX" + fmt, 0, "WAV: File nowave"},
      {"nofmt.wav", riff(chunk("data", ramp_bytes(80))), 0, "WAV: File nofmt"},
      {"nodata.wav", riff(fmt), 0, "WAV: File nodata.wav is not"},
      {"cut.wav", riff(fmt + chunk("data", ramp_bytes(200) + "x", 8000)), 2,
       "WAV: File cut.wav is shorter than its header says"},
      {"cutgsm.wav",
       riff(gsm_fmt + chunk("data", std::string(65 * 3 + 30, '\x55'), 6500)),
       12, "WAV: File cutgsm.wav is shorter"},
      {"zero.wav", riff(fmt + chunk("data", ramp_bytes(320), 0)), 4, nullptr},
      {"huge.wav",
       riff(chunk("junk", "ab", 0xFFFFFFFF) + fmt + chunk("data", "xx")), 0,
       "WAV: File huge.wav is not"},
      {"odd.wav",
       riff(fmt + chunk("LIST", "abc") + std::string(1, '\0') +
            chunk("data", ramp_bytes(160))),
       2, nullptr},
      {"alaw.wav",
       riff(chunk("fmt ", fmt_body(6, 1, 8000, 8)) +
            chunk("data", std::string(800, 'a'))),
       0, "WAV: File alaw.wav has format 6 (not played)"},
      {"float.wav",
       riff(chunk("fmt ", fmt_body(3, 1, 8000, 32)) +
            chunk("data", std::string(800, 'a'))),
       0, "WAV: File float.wav has format 3"},
      {"pcm8.wav",
       riff(chunk("fmt ", fmt_body(1, 1, 8000, 8)) +
            chunk("data", std::string(800, 'a'))),
       0, "WAV: File pcm8.wav has format 1"},
      {"adpcm.wav",
       riff(chunk("fmt ", fmt_body(2, 1, 8000, 4)) +
            chunk("data", std::string(800, 'a'))),
       0, "WAV: File adpcm.wav has format 2"},
      {"ext.wav",
       riff(chunk("fmt ", fmt_body(0xFFFE, 1, 8000, 16)) +
            chunk("data", ramp_bytes(160))),
       2, nullptr},
  };
  for (const bad_case& c : cases) {
    put_file(c.name, c.bytes);
    media_test::log_capture_start();
    wav_reader r;
    open(r, c.name);
    EXPECT_EQ(pieces(r).size(), size_t(c.pieces)) << c.name;
    if (c.line) {
      EXPECT_EQ(count_prefix(c.line, 2) + count_prefix(c.line, 3), 1)
          << c.name << "\n"
          << all_logs();
    } else {
      EXPECT_EQ(all_logs(), "") << c.name;
    }
  }
}

TEST_F(WavFiles, DirectoriesAndNamesOutsideTheFolder) {
  mkdir("x.wav", 0700);
  wav_reader r;
  open(r, "x.wav");
  EXPECT_TRUE(r.read(160).empty());
  EXPECT_EQ(count_prefix("Could not open WAV file x.wav", 3), 1);
  r.close();
  for (std::string name :
       {std::string("../p.wav"), std::string("/etc/passwd"),
        std::string("a/../../p.wav"), std::string("a\0b.wav", 7)}) {
    int refs = audio_references();
    r.open(str(name.data(), int(name.size())), false);
    EXPECT_FALSE(r.is_open()) << name;
    EXPECT_EQ(audio_references(), refs);
  }
  EXPECT_EQ(count_prefix("WAV: Refusing file name", 3), 4);
  r.open("", false);
  EXPECT_EQ(media_test::log_count("Trying to open file without filename", 1),
            1);
}

TEST_F(WavFiles, ReadersShareOneLoadAndRelease) {
  put_file("p.wav", pcm_file(ramp_bytes(800)));
  wav_reader a, b;
  a.open("p.wav", false);
  b.open("p.wav", false);
  wav_reader c = a;  // a copy shares the read state
  EXPECT_EQ(audio_references(), references_before + 2);
  audio_run_requests();
  EXPECT_EQ(wav_cache_size(), 1);
  EXPECT_EQ(text_of(wav_cache_status()), "WAV cache: 1");
  // One open of the file: changed on disk, the readers still play the load.
  put_file("p.wav", pcm_file(std::string(1600, 'z')));
  EXPECT_EQ(text_of(a.read(160)), ramp_bytes(80));
  EXPECT_EQ(text_of(c.read(160)), ramp_bytes(160).substr(160));
  EXPECT_EQ(text_of(b.read(160)), ramp_bytes(80));
  a.close();
  audio_run_requests();
  EXPECT_EQ(wav_cache_size(), 1) << "c still holds the state";
  c.close();
  audio_run_requests();
  EXPECT_EQ(wav_cache_size(), 1) << "b still holds it";
  b.close();
  audio_run_requests();
  EXPECT_EQ(wav_cache_size(), 0);
  EXPECT_EQ(audio_references(), references_before);

  // The keep flag, or flash operation, keeps the entry after the last close.
  a.open("p.wav", true);
  audio_run_requests();
  a.close();
  audio_run_requests();
  EXPECT_EQ(wav_cache_size(), 1);
  audio_reset_for_test();
  flash_operation = true;
  a.open("p.wav", false);
  audio_run_requests();
  a.close();
  audio_run_requests();
  EXPECT_EQ(wav_cache_size(), 1);
}

TEST_F(WavFiles, MissingFileLoggedOnceForTenReaders) {
  std::vector<wav_reader> readers(10);
  for (wav_reader& r : readers) r.open("gone.wav", false);
  audio_run_requests();
  for (wav_reader& r : readers) EXPECT_TRUE(r.read(160).empty());
  EXPECT_EQ(count_prefix("Could not open WAV file gone.wav", 3), 1);
}

TEST_F(WavFiles, DeleteEndsTheReaderAndANewFileIsHeard) {
  put_file("g.wav", pcm_file(ramp_bytes(800)));
  wav_reader old_reader;
  open(old_reader, "g.wav");
  EXPECT_EQ(text_of(old_reader.read(160)), ramp_bytes(80));
  audio_file_delete("g.wav");
  audio_run_requests();
  EXPECT_FALSE(std::ifstream("g.wav").good());
  EXPECT_TRUE(old_reader.read(160).empty());
  EXPECT_EQ(wav_cache_size(), 0);

  put_file("g.wav", pcm_file(std::string(320, 'n')));
  wav_reader new_reader;
  open(new_reader, "g.wav");
  old_reader.close();  // must not take the new entry's reference
  audio_run_requests();
  EXPECT_EQ(wav_cache_size(), 1);
  EXPECT_EQ(text_of(new_reader.read(160)), std::string(160, 'n'));
  EXPECT_EQ(text_of(new_reader.read(160)), std::string(160, 'n'));
}

// Writes n chunks of 160 bytes, chunk k (counted from `first`) filled with
// the byte k.
void record(wav_writer& w, int n, int first = 0) {
  for (int k = first; k < first + n; ++k) w.write(str(char(k & 0x7F), 160));
}

TEST_F(WavFiles, PcmRecordingDropsHoldsAndBatches) {
  wav_writer w;
  w.open("r.wav", wav_tag_ulaw, 3600);
  EXPECT_EQ(audio_references(), references_before + 1);
  record(w, 402);
  // 389 chunks appended: under the batch size, nothing posted yet.
  audio_run_requests();
  EXPECT_FALSE(std::ifstream("r.wav").good());
  record(w, 1000 - 402, 402);
  audio_run_requests();
  EXPECT_EQ(file_bytes("r.wav").size(), size_t(44 + 802 * 160));
  w.close();
  EXPECT_EQ(audio_references(), references_before);
  audio_run_requests();
  std::string f = file_bytes("r.wav");
  ASSERT_EQ(f.size(), 44u + 157760u);
  EXPECT_EQ(f.substr(0, 44), wav_header(wav_tag_pcm, 157760));
  EXPECT_EQ(wav_get32(reinterpret_cast<const unsigned char*>(f.data()) + 4),
            157796u);
  EXPECT_EQ(f.substr(44, 160), std::string(160, char(2)));
  EXPECT_EQ(f.substr(f.size() - 160), std::string(160, char(987 & 0x7F)));
  EXPECT_EQ(shell_line("soxi -r r.wav; soxi -c r.wav; soxi -b r.wav; "
                       "soxi -e r.wav; soxi -s r.wav"),
            "8000\n1\n16\nSigned Integer PCM\n78880");
  struct stat st;
  ASSERT_EQ(stat("r.wav", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(all_logs(), "");
  EXPECT_EQ(files_written("r.wav"), 1);
}

TEST_F(WavFiles, GsmRecordingPlaysBackAndCountsSamples) {
  sox("-n -r 8000 -c 1 -b 16 -e signed src.raw synth 2 sine 500");
  std::string samples = file_bytes("src.raw");
  wav_writer w;
  w.open("g.wav", wav_tag_gsm, 60);
  for (size_t at = 0; at + 160 <= samples.size(); at += 160)
    w.write(str(samples.data() + at, 160));
  w.close();
  audio_run_requests();
  std::string f = file_bytes("g.wav");
  // 200 chunks: 2 dropped, 12 held, 186 appended: 46 blocks, 2 chunks left.
  ASSERT_EQ(f.size(), 60u + 46u * 65u);
  EXPECT_EQ(f.substr(0, 60), wav_header(wav_tag_gsm, 46 * 65));
  EXPECT_EQ(wav_get32(reinterpret_cast<const unsigned char*>(f.data()) + 48),
            46u * 320u);
  EXPECT_EQ(shell_line("soxi -e g.wav"), "GSM");
  EXPECT_EQ(shell_line("soxi -s g.wav"), std::to_string(46 * 320));
  wav_reader r;
  open(r, "g.wav");
  auto got = pieces(r);
  EXPECT_EQ(got.size(), 46u * 4u);
  // The coded sine keeps its level: the RMS of a piece in the middle.
  const int16_t* s = reinterpret_cast<const int16_t*>(got[100].data());
  double sum = 0;
  for (int i = 0; i < 80; ++i) sum += double(s[i]) * s[i];
  EXPECT_GT(sum / 80, 1e6);
}

TEST_F(WavFiles, EmptyRecordingsAreOnlyAHeader) {
  wav_writer a, b;
  a.open("zero.wav", wav_tag_ulaw, 0);
  record(a, 100);
  a.close();
  b.open("none.wav", wav_tag_gsm, 60);
  b.close();
  audio_run_requests();
  EXPECT_EQ(file_bytes("zero.wav"), wav_header(wav_tag_pcm, 0));
  EXPECT_EQ(file_bytes("none.wav"), wav_header(wav_tag_gsm, 0));
  EXPECT_EQ(files_written("zero.wav"), 1);
  EXPECT_EQ(files_written("none.wav"), 1);
}

TEST_F(WavFiles, RenameFallsBetweenWritesInOrder) {
  wav_writer w;
  w.open("a.wav", wav_tag_ulaw, 3600);
  record(w, 416);  // one batch posted
  w.rename("sub/b.wav");
  record(w, 100);
  w.close();
  audio_run_requests();
  EXPECT_FALSE(std::ifstream("a.wav").good());
  EXPECT_EQ(file_bytes("sub/b.wav").size(), 44u + (516 - 14) * 160u);

  // A rename before any write fails; the final write makes the new name.
  media_test::log_capture_start();
  w.open("c.wav", wav_tag_ulaw, 3600);
  record(w, 20);
  w.rename("d.wav");
  w.close();
  audio_run_requests();
  EXPECT_EQ(count_prefix("Cannot rename file c.wav to d.wav", 1), 1);
  EXPECT_EQ(file_bytes("d.wav").size(), 44u + 6u * 160u);
}

TEST_F(WavFiles, UnwritableFolderWritesNothing) {
  mkdir("ro", 0500);
  wav_writer w;
  w.open("ro/r.wav", wav_tag_ulaw, 3600);
  record(w, 500);
  w.close();
  audio_run_requests();
  if (geteuid() != 0) {
    EXPECT_FALSE(std::ifstream("ro/r.wav").good());
    EXPECT_EQ(count_prefix("Could not open ro/r.wav for writing", 0), 1)
        << all_logs();
    EXPECT_EQ(files_written("ro/r.wav"), 0);
  }
}

// Run by tests/e2e/recording_disk_full.sh with DERAVUD_FULL_DISK naming a
// folder on a small file system of its own; skipped otherwise.
TEST_F(WavFiles, DiskFillingUpKeepsWhatReachedIt) {
  const char* small = std::getenv("DERAVUD_FULL_DISK");
  if (!small) GTEST_SKIP() << "needs DERAVUD_FULL_DISK";
  std::string name = std::string(small) + "/full.wav";
  wav_writer w;
  w.open(str(name.c_str()), wav_tag_ulaw, 3600);
  record(w, 3000);  // 480 KB, more than the file system holds
  w.close();
  audio_run_requests();
  std::string f = file_bytes(name);
  ASSERT_GT(f.size(), 44u);
  EXPECT_LT(f.size(), 44u + 2986u * 160u);
  const unsigned char* h = reinterpret_cast<const unsigned char*>(f.data());
  EXPECT_EQ(wav_get32(h + 4), uint32_t(f.size() - 8));
  EXPECT_EQ(wav_get32(h + 40), uint32_t(f.size() - 44));
  EXPECT_EQ(count_prefix("Could not write " + name, 0), 1) << all_logs();
  EXPECT_EQ(files_written(name), 1);
}

TEST_F(WavFiles, ReRecordedFileIsHeardNew) {
  put_file("greet.wav", pcm_file(std::string(320, 'o')));
  for (bool flash : {false, true}) {
    flash_operation = flash;
    wav_reader r;
    open(r, "greet.wav", true);
    EXPECT_EQ(text_of(r.read(160)), std::string(160, 'o'));
    r.close();
    audio_run_requests();
    EXPECT_EQ(wav_cache_size(), 1);
    wav_writer w;
    w.open("greet.wav", wav_tag_ulaw, 60);
    for (int k = 0; k < 20; ++k) w.write(str('n', 160));
    w.close();
    audio_run_requests();
    EXPECT_EQ(wav_cache_size(), 0);
    open(r, "greet.wav");
    EXPECT_EQ(text_of(r.read(160)), std::string(160, 'n'));
    r.close();
    audio_run_requests();
    put_file("greet.wav", pcm_file(std::string(320, 'o')));
    audio_reset_for_test();
  }
}

TEST_F(WavFiles, ConcatenateJoinsOneFormat) {
  put_file("a.wav", pcm_file(std::string(1000, 'a')));
  put_file("b.wav", pcm_file(std::string(2000, 'b')));
  ASSERT_TRUE(wav_concatenate("t.wav", "a.wav", "b.wav"));
  std::string t = file_bytes("t.wav");
  ASSERT_EQ(t.size(), 3044u);
  EXPECT_EQ(t.substr(0, 44), wav_header(wav_tag_pcm, 3000));
  EXPECT_EQ(wav_get32(reinterpret_cast<const unsigned char*>(t.data()) + 4),
            3036u);
  EXPECT_EQ(t.substr(44), std::string(1000, 'a') + std::string(2000, 'b'));
  EXPECT_EQ(shell_line("soxi -s t.wav"), "1500");

  sox("-n -r 8000 -c 1 -e gsm-full-rate g1.wav synth 0.4 sine 300");
  sox("-n -r 8000 -c 1 -e gsm-full-rate g2.wav synth 0.8 sine 600");
  ASSERT_TRUE(wav_concatenate("g.wav", "g1.wav", "g2.wav"));
  EXPECT_EQ(shell_line("soxi -s g.wav"), "9600");

  std::string before = file_bytes("t.wav");
  EXPECT_FALSE(wav_concatenate("t.wav", "a.wav", "g1.wav"));
  EXPECT_EQ(file_bytes("t.wav"), before);
  EXPECT_EQ(media_test::log_count(
                "Cannot append a.wav to g1.wav: Different codec", 3),
            1);
}

TEST(WavParse, TagAndData) {
  std::string f = pcm_file("abcd");
  wav_parsed p = wav_parse(str(f.data(), int(f.size())));
  EXPECT_EQ(p.tag, 1);
  EXPECT_EQ(text_of(p.data), "abcd");
  EXPECT_EQ(wav_parse(str("RIFF")).tag, 0);
}

}  // namespace
