// libFuzzer target: applying a configuration document. Nothing outside the
// working directory may change: the folder the target starts in holds the
// working directory "work" and a folder "outside" with one file, and after
// every document the start folder, "outside" and its file must be as they
// were (no entry added, removed, renamed or written).
#include <sys/stat.h>
#include <unistd.h>

#include "config/config_import.h"
#include "config/schema.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "fuzz_check.h"

namespace {

const char* const watched[] = {".", "outside", "outside/keep"};
struct stat before[3];

bool same(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mode == b.st_mode && a.st_nlink == b.st_nlink &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mkdir("work", 0700);
  mkdir("outside", 0700);
  const uint8_t keep[] = "keep";
  fuzz_put_file("outside/keep", keep, 4);
  for (int i = 0; i < 3; i++)
    fuzz_check(stat(watched[i], &before[i]) == 0, "the watched entries");
  fuzz_check(chdir("work") == 0, "a working directory");
  settings_file_name = str("pbx.xml");
  for (int i = 0; i < setting_count; i++) setting_values[i] = str::null;
  settings_assign_defaults();
  config_tables_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  config_apply(str(data, int(size)));
  for (int i = 0; i < 3; i++) {
    struct stat now;
    std::string path = std::string("../") + watched[i];
    fuzz_check(stat(path.c_str(), &now) == 0 && same(now, before[i]),
               "nothing outside the working directory changes");
  }
  return 0;
}
