// Entry point. Until the start-up sequence exists the program only answers
// --version; any other invocation says so and exits.
#include <cstdio>
#include <cstring>

#include "process/version.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("Version: %s\n", version_number());
      return 0;
    }
  }
  std::printf("Version: %s\n", version_number());
  std::printf("The server start-up is not built yet.\n");
  return 0;
}
