// The core's default codec preference, taken from the setting
// codec_preference (114).
#pragma once

#include "foundation/str.h"

// Empties the list of local_codec_maping and rebuilds it from
// get_setting(setting_codec_preference): each blank-separated word that names
// or numbers a known codec is appended in order (duplicates kept), then
// telephone-event, always. The caller holds srv_run_mutex (the core's big
// lock).
void codec_preference_load();

// The change hook of the setting codec_preference: codec_preference_load
// under srv_run_mutex, which the caller must not hold. The value is read
// again through get_setting.
void codec_preference_changed(const str& value);
