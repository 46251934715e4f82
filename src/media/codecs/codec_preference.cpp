#include "media/codecs/codec_preference.h"

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/run_locks.h"
#include "media/codecs/codec_mapping.h"
#include "media/codecs/codec_registry.h"

void codec_preference_load() {
  assert_locked(srv_run_mutex, "codec_preference_load");
  std::vector<int>& list = local_codec_maping.list;
  list.clear();
  str text = trim(get_setting(setting_codec_preference), str::lws);
  while (!text.empty()) {
    str word = text.word(0, str::space);
    text = trim(text.words_from(1, str::space), str::lws);
    int id = codec_from_text(word);
    if (id >= 0) list.push_back(id);
  }
  list.push_back(codec_dtmf);
}

void codec_preference_changed(const str&) {
  srv_run_mutex.lock();
  codec_preference_load();
  srv_run_mutex.unlock();
}
