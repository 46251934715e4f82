// Scheduled conferences.
#pragma once

// Deletes the schedules row and its recording file. Caller holds
// ctrl_run_mutex.
void delete_conference_schedule(int schedule);
