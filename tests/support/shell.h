// Test helper: run a shell command and read what it writes.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

// Runs cmd through the shell and returns all it wrote to standard output.
// status, when given, receives its exit code (-1 when it did not exit
// normally or could not be started).
inline std::string shell_output(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// The same without its trailing line feeds.
inline std::string shell_line(const std::string& cmd) {
  std::string out = shell_output(cmd);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}
