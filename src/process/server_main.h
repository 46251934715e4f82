// The whole server: parses the command line, starts up and runs the main
// loop.
#pragma once

// Returns only for a command line that starts no server (an error, --help,
// --version) or a start that fails before the threads run (the exit code).
// Once the worker threads run it never returns and never calls exit(); the
// process ends through process_exit.
int server_main(int argc, char** argv);
