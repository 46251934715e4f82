// Stand-in until the system services are built: the maintenance thread only
// sleeps.
#include <poll.h>

#include "process/maintenance.h"

void maintenance_thread() {
  for (;;) poll(nullptr, 0, -1);
}
