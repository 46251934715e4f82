// The core's default codec preference, taken from the setting
// codec_preference (114).
#pragma once

// Empties the list of local_codec_maping and rebuilds it from get_setting(114):
// each blank-separated word that names or numbers a known codec is appended in
// order (duplicates kept), then telephone-event, always. The caller holds
// srv_run_mutex (the core's big lock; this layer cannot check it).
void codec_preference_load();
