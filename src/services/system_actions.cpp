#include "services/system_actions.h"

#include "foundation/host_reboot.h"

void reboot_system() { host_reboot(); }
