// Audio objects a call port holds: the prompt reader, the recording writer,
// the music-on-hold source, the DTMF and tone detectors and the tone
// generator. Only what the call port table needs of them is here yet; the
// operations are neutral stand-ins (src/media/pending.cpp) until the audio
// code is built.
#pragma once

#include "foundation/str.h"

class wav_reader {
 public:
  // Closes the file being read; nothing when none.
  void close();
  // True while a file is open for reading.
  bool is_open() const;
};

class wav_writer {
 public:
  // Writes what is buffered and closes the file; nothing when none.
  void close();
  // Appends linear samples to the open file; nothing when none is open.
  void write(const str& samples);
};

class audio_source {
 public:
  // Stops the source (file or RTP receiver); nothing when idle.
  void close();
  // True while nothing is played.
  bool is_idle() const;
};

// One recording of a leg.
struct recording {
  str file;
  wav_writer writer;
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
