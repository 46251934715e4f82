// libFuzzer target: loading the settings file. Whatever the file holds, the
// settings it gives are saved and load again unchanged. Runs in a working
// directory of its own below the one it is started in.
#include <sys/stat.h>
#include <unistd.h>

#include "config/settings.h"
#include "config/settings_file.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mkdir("work", 0700);
  fuzz_check(chdir("work") == 0, "a working directory");
  settings_file_name = str("pbx.xml");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_put_file("pbx.xml", data, size);
  for (int i = 0; i < setting_count; i++) setting_values[i] = str::null;
  load_settings();
  // An unusable file was moved aside: only one at a time.
  unlink("pbx.xml.bad");
  str first[setting_count];
  for (int i = 0; i < setting_count; i++) first[i] = setting_values[i];
  fuzz_check(save_settings(), "the settings save");
  for (int i = 0; i < setting_count; i++) setting_values[i] = str::null;
  load_settings();
  for (int i = 0; i < setting_count; i++)
    if (!setting_key(i).empty())
      fuzz_check(setting_values[i] == first[i],
                 "a saved setting loads back the same");
  return 0;
}
