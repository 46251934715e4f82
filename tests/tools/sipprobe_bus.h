// sipprobe serve --app bus --commands: the application's commands come from
// the standard input, one message element per line (for example
// "<qmx:StartDialog><CallID>a@x#1</CallID>...</qmx:StartDialog>"), each
// wrapped in an envelope and posted to srv_queue as the application posts
// it; the core's own drain job handles them. Every line posted is echoed as
// "posted NAME" (the element's name as written). The core's messages are
// printed by the scripted application (sipprobe_app.h, mode "bus" answers
// nothing). End of input ends the reading, not the process.
//
// Test support only: not part of the installed program.
#pragma once

#include <cstdio>
#include <iostream>
#include <string>

#include "bus/envelope.h"
#include "bus/queues.h"

namespace probe_bus {

// The element's name: the text after "<" up to a blank, "/" or ">".
inline std::string element_name(const std::string& line) {
  size_t open = line.find('<');
  if (open == std::string::npos) return std::string();
  size_t end = line.find_first_of(" />", open + 1);
  return line.substr(
      open + 1, end == std::string::npos ? std::string::npos : end - open - 1);
}

// Runs on a thread of its own until the input ends.
inline void read_commands() {
  std::string line;
  while (std::getline(std::cin, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
      line.pop_back();
    if (line.empty()) continue;
    post_to_pbxsrv(soap_envelope(str(line.data(), int(line.size()))));
    printf("posted %s\n", element_name(line).c_str());
    fflush(stdout);
  }
}

}  // namespace probe_bus
