// Ending a call on an administrator's or a program's request.
#pragma once

// Ends the call of the calls row: an agent-group call ("acd") first leaves
// its queue (the group's hang-up handling); then its statistics interval
// closes and the call and every call referencing it end with 487 "Request
// Terminated". Row 0 or a missing row: nothing. Caller holds
// ctrl_run_mutex.
void release_call_from_account(int row);
