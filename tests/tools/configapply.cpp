// configapply: applies a configuration document to the configuration in the
// current directory, for checks that watch the process from outside (strace).
//
//   configapply FILE     loads the settings and tables, applies FILE
//
// Test support only: not part of the installed program.
#include <cstdio>

#include "config/config_import.h"
#include "config/schema.h"
#include "config/settings_file.h"
#include "foundation/files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: configapply FILE\n");
    return 1;
  }
  load_settings();
  config_tables_setup();
  str doc = read_file(str(argv[1]));
  if (doc.empty()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  config_load_response(str::null, str::null, str::null, 200, doc, str::null);
  return 0;
}
