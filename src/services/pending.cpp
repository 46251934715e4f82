// Stand-in until conference schedules are built: a schedule stays.
#include "services/conference_schedules.h"

void delete_conference_schedule(int) {}
