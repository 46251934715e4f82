#include "foundation/host_reboot.h"

#include <cstdlib>

void (*host_reboot)() = run_host_reboot_command;

void run_host_reboot_command() {
  if (std::system("reboot") != 0) {
    // The command failed or is missing; the caller's page says so.
  }
}
