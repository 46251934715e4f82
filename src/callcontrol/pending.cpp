// Stand-in until call control is built: no CO line is ever seized.
#include "callcontrol/co_lines.h"

void release_co_line(int) {}
