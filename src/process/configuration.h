// Loading the configuration at start-up, and the in-process restart.
#pragma once

// True when the process runs in the foreground (--no-daemon): the log is then
// copied to the error stream.
extern bool process_foreground;

// Loads the settings file, then builds and loads every table; pushes the log
// settings, the server certificate (setting 77) and the codec preference into
// their users; restores the default configuration when there is no domain;
// runs the database upgrade (legacy recording times and mailbox code copied
// into every domain) and saves the settings file. Runs at start-up and at
// every in-process restart, on the application side.
void load_configuration();

// The in-process restart, run by the thread that holds ctrl_run_mutex. Calls
// restart_hook, which tests replace; by default restart_in_process.
void restart();
extern void (*restart_hook)();

// Ends every call (deletes each calls row and releases its CO line), resets
// the server core, reloads the configuration, reopens the listening ports,
// sends the "System restart" e-mail (event setting 36) and logs "Restart".
void restart_in_process();
