// Replays the saved fuzz inputs of tests/fuzz/corpus/ through the fuzz
// targets' own checks (they abort on a fault), so a build without clang
// still runs them.
#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"

#define LLVMFuzzerTestOneInput sdp_fuzz_one
#include "../fuzz/sdp_fuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput sip_fuzz_one
#include "../fuzz/sip_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

namespace {

std::vector<std::string> corpus(const std::string& folder) {
  std::vector<std::string> names;
  std::string dir = fixture_path("../fuzz/corpus/" + folder);
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.')
        names.push_back("../fuzz/corpus/" + folder + "/" + e->d_name);
    closedir(d);
  }
  return names;
}

void replay(const std::string& folder, int (*one)(const uint8_t*, size_t)) {
  std::vector<std::string> names = corpus(folder);
  EXPECT_FALSE(names.empty()) << folder;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    str data = fixture(name);
    EXPECT_EQ(one(reinterpret_cast<const uint8_t*>(data.data()),
                  size_t(data.length())),
              0);
  }
}

TEST(fuzz_replay, sdp_corpus) { replay("sdp", sdp_fuzz_one); }

TEST(fuzz_replay, sip_corpus) { replay("sip", sip_fuzz_one); }

}  // namespace
