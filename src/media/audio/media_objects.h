// Audio objects a call port holds: the prompt reader, the recording writer,
// the music-on-hold source, the DTMF and tone detectors and the tone
// generator. Only what the call port table needs of them is here yet; the
// operations are neutral stand-ins (src/media/pending.cpp) until the audio
// code is built.
#pragma once

#include "foundation/str.h"

class wav_reader {
 public:
  // Closes what the handle had, then opens the file (a name "space" and a
  // number plays that many 100-ms blocks of silence); keep leaves the file
  // in the WAV cache after its last use.
  void open(const str& name, bool keep);
  // Closes the file being read; nothing when none.
  void close();
  // The factor by which reads advance through the file (1 normal).
  void set_speed(int factor) { speed_ = factor; }
  int speed() const { return speed_; }
  // True while a file is open for reading.
  bool is_open() const;

 private:
  int speed_ = 1;
};

class wav_writer {
 public:
  // Closes what the handle had and starts a recording into the file: GSM
  // 06.10 for format tag 49, else 16-bit PCM; at most `seconds` long.
  void open(const str& file, int format_tag, int seconds);
  // Moves the file written so far to the new name; later writes go there.
  void rename(const str& file);
  // Writes what is buffered and closes the file; nothing when none.
  void close();
  // Appends linear samples to the open file; nothing when none is open.
  void write(const str& samples);
};

class audio_source {
 public:
  // Starts the source: "rtp:PORT" the RTP music receiver of that port,
  // anything else one music file.
  void open(const str& text);
  // Stops the source (file or RTP receiver); nothing when idle.
  void close();
  // True while nothing is played.
  bool is_idle() const;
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
