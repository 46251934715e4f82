// Test helper: a temporary directory (mkdtemp) that removes itself.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <string>

struct temp_dir {
  std::string path;  // empty when the directory could not be made
  temp_dir() {
    char tmpl[] = "/tmp/deravud-test-XXXXXX";
    if (mkdtemp(tmpl)) path = tmpl;
  }
  ~temp_dir() {
    if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
  }
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;

  // The path of name inside the directory.
  std::string file(const std::string& name) const { return path + "/" + name; }
  std::string operator/(const std::string& name) const { return file(name); }
  // Writes bytes to name inside the directory.
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
  }
};
