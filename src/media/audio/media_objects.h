// Audio objects a call port holds: the prompt reader, the recording writer,
// the music-on-hold source, the DTMF and tone detectors and the tone
// generator.
#pragma once

#include "foundation/str.h"

struct wav_read_state;
struct wav_write_state;

// A handle on a WAV file being read, 160 bytes of 16-bit linear samples
// (10 ms) at a time, from the WAV cache only (never the disk). Copies share
// the read state and its position; the state, and its cache release, go
// with the last handle. Used with srv_run_mutex held.
class wav_reader {
 public:
  wav_reader() = default;
  wav_reader(const wav_reader& other);
  wav_reader& operator=(const wav_reader& other);
  ~wav_reader();

  // Closes what the handle had, then opens the file: a name "space" and a
  // number n of at least 1 plays n 100-ms blocks of silence; an empty name
  // is logged and leaves the handle empty, as does an absolute name, one
  // with a ".." segment or a NUL ("WAV: Refusing file name %s"); any other
  // name is loaded by the audio file thread. keep leaves the file in the
  // WAV cache after its last use.
  void open(const str& name, bool keep);
  // Drops this handle's share; nothing when none.
  void close();
  // The next n bytes of samples: n zero bytes while the handle is empty,
  // paused (speed 0) or the file not yet cached; empty once the file has
  // ended (or is missing, not a WAV file, or of a format not played).
  // Allocates only the returned bytes.
  str read(int n);
  // Moves forward by that many milliseconds of data (truncating to the
  // format's unit), held within the data.
  void skip(int ms);
  // Back to the start; a GSM file gets a fresh decoder.
  void rewind();
  // Length of the data in milliseconds; 0 while not parsed or empty.
  int duration() const;
  // The factor by which reads advance through the file (1 normal, 0 pause,
  // negative backwards); kept by the handle and its open state.
  void set_speed(int factor);
  int speed() const { return speed_; }
  // True while a file is open for reading.
  bool is_open() const { return state_ != nullptr; }
  // True once the header of the open file has been read.
  bool is_parsed() const;

 private:
  wav_read_state* state_ = nullptr;
  int speed_ = 1;
};

// A handle on a recording: 10-ms chunks of linear samples become a 16-bit
// PCM or GSM 06.10 WAV file, written by the audio file thread. The first 20
// ms and the last 120 ms are not written. Copies share the recording; the
// last close finishes the file. Used with srv_run_mutex held.
class wav_writer {
 public:
  wav_writer() = default;
  wav_writer(const wav_writer& other);
  wav_writer& operator=(const wav_writer& other);
  ~wav_writer();

  // Closes what the handle had and starts a recording into the file: GSM
  // 06.10 for format tag 49, else 16-bit PCM; at most `seconds` long.
  void open(const str& file, int format_tag, int seconds);
  // Moves the file written so far to the new name; later writes go there.
  // Takes audio_mutex.
  void rename(const str& file);
  // Drops this handle's share; the last one posts the final write.
  void close();
  // Takes one chunk of linear samples; nothing when none is open.
  void write(const str& samples);
  bool is_open() const { return state_ != nullptr; }

 private:
  wav_write_state* state_ = nullptr;
};

// The music-on-hold source of a call port: one WAV file, looping from the
// point the process uptime gives (every caller on hold hears the same
// point), or "rtp:PORT", the ring of that port's music receiver. Used with
// srv_run_mutex held.
class audio_source {
 public:
  // Starts the source on the text (see above); an empty text closes it.
  void open(const str& text);
  // Stops the source; nothing when idle.
  void close();
  // The next n bytes of samples (call ports ask for 160): silence while the
  // file is loading or missing, the file restarted at its end.
  str read(int n);
  // True while nothing is played.
  bool is_idle() const { return text_.empty(); }

 private:
  bool receiver_mode_ = false;
  str text_;
  int read_index_ = 0;    // receiver mode: samples into the ring
  int read_counter_ = 0;  // receiver mode: reads done, for the drift check
  wav_reader reader_;
  bool first_read_ = false;  // file mode: start position still to be set
  int port_ = 0;
  str read_receiver(int n);
  str read_music_file(int n);
};

// One recording of a leg.
struct recording {
  str file;
  wav_writer writer;
  bool compressed = false;  // GSM 06.10
  int max_seconds = 0;
};

// Finds DTMF keys and the 1100-Hz fax calling tone in received linear
// samples, in blocks of 160 (20 ms). Owned by its call port; used with
// srv_run_mutex held (RTP thread; the reset also at release).
class dtmf_detector {
 public:
  static constexpr int block_samples = 160;
  static constexpr int frequency_count = 9;
  // History "???", nothing pending, an empty block.
  void reset();
  // Takes 16-bit linear samples (an odd last byte is ignored); each full
  // block is decided (a key, 'F', ' ' quiet, '?' else). Returns the
  // decisions that lasted two blocks after something else, taken since the
  // last call (so the caller sees each once). Logs the powers at level 9.
  str feed(const str& samples);
  // The key ('0'..'9', '*', '#', 'A'..'D') the last three blocks agree on;
  // 0 otherwise (also for three quiet, 'F' or '?' blocks).
  char stable_key() const;

 private:
  int block_[block_samples] = {};
  int fill_ = 0;
  str pending_;
  int powers_[frequency_count] = {};
  char history_[3] = {'?', '?', '?'};
  char analyse();
};

// Watches received linear samples for a hang-up tone (350..450 Hz alone, or
// 480 + 620 Hz), cadenced or steady, in blocks of 640 (80 ms). Owned by its
// call port; used with srv_run_mutex held.
class tone_detector {
 public:
  static constexpr int block_samples = 640;
  static constexpr int frequency_count = 7;
  int threshold = 50;    // power threshold; setting tone_thres
  int repeat_count = 5;  // cycles needed; setting tone_repeat
  // Empty block, last decision 'n', counts 0, not detected, threshold 50,
  // repeat limit 5.
  void reset();
  // Takes 16-bit linear samples; nothing once detected. Logs the powers at
  // level 9 and a steady tone at level 8.
  void feed(const str& samples);
  // True once a hang-up tone has been found (until reset).
  bool detected() const { return detected_; }

 private:
  int block_[block_samples] = {};
  int fill_ = 0;
  int powers_[frequency_count] = {};
  char last_ = 'n';
  int run_ = 0;
  int cycles_ = 0;
  bool detected_ = false;
  // A lone "n" block waits for the next decision: between a tone spell and
  // silence (a block half tone, half silence) it is dropped.
  bool held_n_ = false;
  char analyse();
  void cadence(char d);
  void count(char d);
};

// The two-frequency tone of a DTMF key (RFC 4733 event codes 0..11) from
// tables of whole sine periods. Owned by its call port; used with
// srv_run_mutex held.
class tone_generator {
 public:
  // Both table positions back to 0.
  void reset();
  // The next 80 samples (160 bytes) of the tone of an RFC 4733 event code:
  // the phase continues while the code stays the same, a new code starts
  // from 0; codes outside 0..11 give silence.
  str next(int event_code);

 private:
  int low_position_ = 0;
  int high_position_ = 0;
  int row_ = 0;
};

// Tests only: forgets the cached dtmf_gain and tone_gain, so that the next
// feed reads the settings again.
void forget_detector_gains();
