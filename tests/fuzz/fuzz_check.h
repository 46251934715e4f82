// Shared by the libFuzzer targets of the text readers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/str.h"

// Aborts, so that the fuzzer keeps the input, when a property fails.
inline void fuzz_check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

inline std::string fuzz_text(const str& s) {
  return std::string(s.data(), s.length());
}

// Writes bytes to a file of the working directory (replacing it).
inline void fuzz_put_file(const char* path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path, "wb");
  fuzz_check(f != nullptr, "the working directory takes a file");
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}
