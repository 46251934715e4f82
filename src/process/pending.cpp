// Stand-in until the listening ports are built: there is nothing to reopen.
#include "process/ports.h"

void reopen_listening_ports() {}
