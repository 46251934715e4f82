#include "foundation/run_locks.h"

mutex srv_run_mutex;
mutex ctrl_run_mutex;
