// Loading the configuration at start-up, and the in-process restart.
#pragma once

// True when the process runs in the foreground (--no-daemon): the log is then
// copied to the error stream.
extern bool process_foreground;

// Loads the settings file and finds the prompt languages on disk
// (detect_prompt_languages), then builds and loads every table; pushes the log
// settings, the server certificate (setting 77) and the codec preference into
// their users; restores the default configuration when there is no domain
// and, when there is still none, logs "Creating default domain" and creates
// "localhost"; runs the database upgrade (legacy recording times and mailbox
// code copied into every domain) and saves the settings file; removes the
// registrations left with a date, runs the wiper and the number clean-up of
// every domain, loads the IP access list into the core and rebuilds the
// domain indexes. Runs at start-up and at every in-process restart, on the
// application side.
void load_configuration();

// The in-process restart, run by the thread that holds ctrl_run_mutex. Calls
// restart_hook, which tests replace; by default restart_in_process.
void restart();
extern void (*restart_hook)();

// The reset of the server core that restart_in_process sends (send_reset;
// tests replace it).
extern void (*restart_reset_core)();

// Ends every call (deletes each calls row and releases its CO line), resets
// the server core, reloads the configuration, reopens the listening ports,
// sends the "System restart" e-mail (event setting 36) and logs "Restart".
// Before the worker threads run it only ends the calls, reloads and logs.
void restart_in_process();
