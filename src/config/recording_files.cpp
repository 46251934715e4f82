#include "config/recording_files.h"

namespace {
const char recordings_dir[] = "recordings";
}

str name_recording_file(int account) {
  return str::format("%S/name%d.wav", recordings_dir, account);
}

str personal_greeting_file(int account, const str& greeting) {
  return str::format("%S/personal%d-%s.wav", recordings_dir, account,
                     &greeting);
}
