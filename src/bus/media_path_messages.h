// Commands of the application that route the media of call legs.
#pragma once

#include "foundation/str.h"

// Core handlers: each takes the raw content of its message element from
// srv_soap_dispatch and runs on the SIP work-queue thread under
// srv_run_mutex.
void soap_set_listener(const str& content);
void soap_play_conference_announcement(const str& content);
void soap_change_rtp_dest(const str& content);
void soap_connect_calls(const str& content);
