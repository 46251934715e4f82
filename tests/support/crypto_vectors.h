// Test helper: published cryptographic test vectors from the Debian package
// python3-cryptography-vectors, read at run time.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell.h"

// The package's vector folder, or "" when the package is missing.
inline std::string crypto_vectors_dir() {
  static std::string dir = shell_line(
      "dpkg -L python3-cryptography-vectors 2>/dev/null | "
      "grep -m1 '/cryptography_vectors$'");
  return dir;
}

// The text of one vector file (path below the folder); "" when unreadable.
inline std::string read_vector_file(const std::string& relative) {
  std::ifstream in(crypto_vectors_dir() + "/" + relative);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One record of a NIST response file: the "NAME = value" lines of a
// paragraph, plus "[SECTION]" as the key "section" (the latest one seen).
using vector_record = std::map<std::string, std::string>;

// Splits a .rsp text into records at blank lines; comment lines are skipped.
inline std::vector<vector_record> parse_rsp(const std::string& text) {
  std::vector<vector_record> out;
  std::istringstream in(text);
  std::string line, section;
  vector_record cur;
  auto flush = [&] {
    if (!cur.empty()) {
      cur["section"] = section;
      out.push_back(cur);
    }
    cur.clear();
  };
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
      line.pop_back();
    if (line.empty()) {
      flush();
      continue;
    }
    if (line[0] == '#') continue;
    if (line[0] == '[') {
      flush();
      section = line.substr(1, line.size() - 2);
      continue;
    }
    size_t eq = line.find(" = ");
    if (eq == std::string::npos) continue;
    cur[line.substr(0, eq)] = line.substr(eq + 3);
  }
  flush();
  return out;
}

#define REQUIRE_CRYPTO_VECTORS()                                       \
  ASSERT_FALSE(crypto_vectors_dir().empty())                           \
      << "the Debian package python3-cryptography-vectors is missing " \
         "(scripts/packages.txt)"
