// Test helpers: run an outside reference tool on bytes and read its output.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "../support/shell.h"
#include "../support/temp_dir.h"
#include "foundation/str.h"

inline std::string to_std(const str& s) {
  const char* p = (const char*)s.data();
  return std::string(p, p + s.length());
}
inline str to_str(const std::string& s) { return str(s.data(), int(s.size())); }

inline std::string random_bytes(std::mt19937& rng, int n) {
  std::string out(n, '\0');
  for (auto& c : out) c = char(rng() & 0xff);
  return out;
}

// Runs command through the shell with input on its standard input; returns
// what it wrote to standard output, or "<failed>" when it exits non-zero.
inline std::string run_peer(const std::string& command,
                            const std::string& input = "") {
  temp_dir dir;
  dir.write("in", input);
  std::string cmd = command + " < '" + dir.file("in") + "'";
  int status;
  std::string out = shell_output(cmd, &status);
  if (status != 0) return "<failed>";
  return out;
}

inline std::string hex_of(const std::string& bytes) {
  static const char d[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

inline std::string unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}
