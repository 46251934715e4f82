// Actions of the system administration on the machine itself.
#pragma once

// Reboots the host through host_reboot (foundation/host_reboot.h), the one
// replaceable seam of the host's "reboot" command.
void reboot_system();
