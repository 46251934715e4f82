// A fresh working directory for one test: created with mkdtemp, entered,
// and left and removed at the end.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "shell.h"

class work_dir {
 public:
  work_dir() {
    char tmpl[] = "/tmp/deravud_config_XXXXXX";
    if (mkdtemp(tmpl)) path = tmpl;
    old = ::open(".", O_RDONLY | O_DIRECTORY);
    if (!path.empty() && chdir(path.c_str()) != 0) path.clear();
  }
  ~work_dir() {
    if (old >= 0) {
      if (fchdir(old) != 0) std::perror("fchdir");
      ::close(old);
    }
    if (!path.empty()) {
      std::string cmd = "rm -rf '" + path + "'";
      if (system(cmd.c_str()) != 0) std::perror("rm");
    }
  }
  bool ok() const { return !path.empty(); }

  std::string path;

 private:
  int old = -1;
};

// Output of a shell command, without its trailing line feeds.
inline std::string command_output(const std::string& cmd) {
  return shell_line(cmd);
}

// Puts a 2048-bit key and self-signed certificate made once per test run
// (openssl, PKCS#1) into the working directory as "server.pem", so that a
// load of the configuration does not generate one.
inline void put_test_server_pem() {
  const char* shared = "/tmp/deravud_test_server.pem";
  std::string cmd =
      std::string("test -s ") + shared +
      " || { t=$(mktemp /tmp/deravud_pem_XXXXXX) && "
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout $t.key -out $t.crt "
      "-days 3650 -subj /CN=test.pbx >/dev/null 2>&1 && "
      "openssl rsa -traditional -in $t.key >> $t.crt 2>/dev/null && "
      "mv $t.crt " +
      shared + "; rm -f $t $t.key; }; cp " + shared + " server.pem";
  if (system(cmd.c_str()) != 0) std::perror("server.pem");
}
