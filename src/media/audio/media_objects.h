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
};

class wav_writer {
 public:
  // Writes what is buffered and closes the file; nothing when none.
  void close();
};

class audio_source {
 public:
  // Stops the source (file or RTP receiver); nothing when idle.
  void close();
};

// One recording of a leg.
struct recording {
  str file;
  wav_writer writer;
};

class dtmf_detector {
 public:
  void reset();
};

class tone_detector {
 public:
  int threshold = 0;     // setting tone_thres
  int repeat_count = 0;  // setting tone_repeat
  void reset();
};

class tone_generator {
 public:
  void reset();
};
