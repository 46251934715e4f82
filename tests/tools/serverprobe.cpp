// The server as the end-to-end tests run it where a road reaches the host's
// reboot: the same start-up, with the reboot replaced by a recorder that logs
// "Test build: host reboot requested" (category 0, level 0), appends a line
// to reboot-requests.txt in the working folder and returns.
#include <fcntl.h>
#include <unistd.h>

#include "foundation/host_reboot.h"
#include "foundation/log.h"
#include "process/server_main.h"

namespace {

void record_reboot() {
  if (log_enabled(log_general, 0))
    log_write(log_general, 0, str("Test build: host reboot requested"),
              str::null);
  int fd = open("reboot-requests.txt",
                O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  static const char line[] = "reboot\n";
  ssize_t written = write(fd, line, sizeof line - 1);
  (void)written;
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  host_reboot = record_reboot;
  return server_main(argc, argv);
}
