// The maintenance thread: quarter-hour passes, daily tasks and the automatic
// reboot.
#pragma once

// Body of the maintenance thread. Never returns (the automatic reboot ends
// the process).
void maintenance_thread();
