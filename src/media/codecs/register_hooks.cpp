#include "media/codecs/register_hooks.h"

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "media/codecs/codec_preference.h"

void register_media_codecs() {
  set_setting_change_hook(setting_codec_preference, codec_preference_changed);
}
