// Playback and music-on-hold commands of the application.
#pragma once

#include "foundation/str.h"

// Core handlers: each takes the raw content of its message element from
// srv_soap_dispatch and runs on the SIP work-queue thread under
// srv_run_mutex.
void soap_set_playfile(const str& content);
void soap_set_playback_speed(const str& content);
void soap_set_moh_file(const str& content);
