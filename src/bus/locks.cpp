#include "bus/locks.h"

mutex srv_run_mutex;
