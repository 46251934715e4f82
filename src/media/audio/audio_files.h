// Audio files on disk as the audio file thread manages them.
#pragma once

#include "foundation/str.h"

// Queues the removal of the file from the WAV cache and from disk for the
// audio file thread and wakes it; a failed removal is not logged. Any core
// thread holding srv_run_mutex.
void audio_file_delete(const str& name);
