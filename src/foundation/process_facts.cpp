#include "foundation/process_facts.h"

rtimestamp start_time;
time_ms start_wall_time;
bool flash_operation = false;
std::atomic<bool> server_stopping{false};
