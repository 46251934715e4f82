// Reading the SIP test fixtures of tests/fixtures/.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/str.h"

inline std::string fixture_path(const std::string& name) {
  return std::string(DERAVUD_SOURCE_DIR) + "/tests/fixtures/" + name;
}

inline str fixture(const std::string& name) {
  std::ifstream in(fixture_path(name), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string data = ss.str();
  return str(data.data(), int(data.size()));
}

inline std::string text_of(const str& v) {
  return std::string(v.data(), v.length());
}
