// Seizure of shared CO lines. Callers hold ctrl_run_mutex.
#pragma once

// Marks the colines row free (user and ts emptied, not saved at once) and
// refreshes the dialog state of the line's account (the users row of type
// "colines" whose id is the line).
void release_line(int line);
