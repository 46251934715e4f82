// Audio objects a call port holds: the prompt reader, the recording writer,
// the music-on-hold source, the DTMF and tone detectors and the tone
// generator. The detectors and the tone generator are neutral stand-ins
// (src/media/pending.cpp) until they are built.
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

class dtmf_detector {
 public:
  void reset();
  // Takes linear samples; returns the digit characters decided since the
  // last call ("F" for a fax tone).
  str feed(const str& samples);
  // The digit held at the moment ('0'..'9', '*', '#', 'A'..'D'), or 0.
  char stable_key() const;
};

class tone_detector {
 public:
  int threshold = 0;     // setting tone_thres
  int repeat_count = 0;  // setting tone_repeat
  void reset();
  // Takes linear samples.
  void feed(const str& samples);
  // True once a hang-up tone has been found (until reset).
  bool detected() const;
};

class tone_generator {
 public:
  void reset();
  // The next 80 samples (160 bytes) of the tone of an RFC 4733 event code.
  str next(int event_code);
};
