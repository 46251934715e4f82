// The host's reboot, for the reboot action of the administration web.
#pragma once

// Runs the host's "reboot" command. Every caller goes through this pointer,
// which tests replace: no test ever reboots the host.
extern void (*host_reboot)();

// The default of host_reboot: system("reboot").
void run_host_reboot_command();
