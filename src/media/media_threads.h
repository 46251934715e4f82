// The media threads of the server core and their start-up steps.
#pragma once

// Body of the RTP thread: waits on the sockets of every call port in use and
// serves rtp_thread_queue under srv_run_mutex. Never returns.
void rtp_thread();

// Body of the audio file thread: every blocking WAV file operation (loads,
// writes, cache releases). Never returns.
void audio_file_thread();

// Opens the multicast receive sockets of paging. Once at start-up, before the
// worker threads run.
void multicast_ports_open();
