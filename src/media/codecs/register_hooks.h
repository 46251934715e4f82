// The codecs' part of the start-up wiring: the change hook of the codec
// preference setting.
#pragma once

// Sets the change hook of codec_preference (config/settings.h) to
// codec_preference_changed. Once at start-up, from set_hooks, before the
// configuration is loaded.
void register_media_codecs();
