/*
 * Turns prompt lists with short prefixes into lists of folder paths and posts the playback
 * commands that carry them. Both file commands pass their names through audio_file_path, which
 * finds the call's row and takes a language from the audio_call_language hook or from the tone
 * settings. A language goes through safe_language before it becomes part of a path.
 */
#include "bus/playback_messages.h"

#include "bus/messages/playback.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "config/table.h"
#include "foundation/log.h"

namespace {

constexpr int max_language_length = 16;

str row_zero_language(int) {
  str language = get_setting(setting_language_audio);
  return language.empty() ? str("en") : language;
}

// A language becomes a folder name: letters, digits, "-" and "_" only.
str safe_language(const str& language) {
  // An empty text or one of 17 characters gives "en" without a look at its letters. The loop stops
  // at the first bad character; "/" and "." count as bad, so a language cannot name another
  // folder.
  int n = language.length();
  bool ok = n >= 1 && n <= max_language_length;
  for (int i = 0; ok && i < n; ++i) {
    unsigned char c = language[i];
    ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '_';
  }
  return ok ? language : str("en");
}

str tone_language(int call_row) {
  str language;
  // Row 0 stands for no call found: the domain is skipped and the settings decide.
  if (call_row) {
    int domain = calls.get(call_row, col_domain).to_int();
    if (domain > 0) language = domains.get(domain, col_lang_tones);
  }
  if (language.empty()) language = get_setting(setting_language_tones);
  if (language.empty()) language = "en";
  return safe_language(language);
}

void log_play(const str& files) {
  if (!files.empty() && log_enabled(log_media, 8))
    log_write(log_media, 8, str::format("Play %s", &files), str::null);
}

}  // namespace

call_language_lookup audio_call_language = row_zero_language;

str audio_file_path(const str& call_id, const str& files) {
  const str audio("audio_");
  const str moh("audio_moh");
  str result;
  str language;
  int call_row = -1;  // looked up at the first prefixed word
  for (int n = 0;; ++n) {
    str word = files.field(n, ' ');
    if (word.empty()) break;
    if (word.length() >= 2 && word[0] == '$') {
      unsigned char kind = word[1];
      if (kind == 'a' || kind == 't') {
        // The start value -1 means not yet looked up and differs from 0 for no row, so an unknown
        // call is searched once per list.
        if (call_row < 0) call_row = calls.find(col_id, call_id);
        if (kind == 'a') {
          if (language.empty())
            language = safe_language(audio_call_language(call_row));
          // The substr(2) drops the prefix: with language "de", "$a/hello" becomes
          // "audio_de/hello".
          word = audio + language + word.substr(2);
        } else {
          word = audio + tone_language(call_row) + word.substr(2);
        }
      } else if (kind == 'm') {
        word = moh + word.substr(2);
      }
    }
    if (!result.empty()) result += ' ';
    result += word;
  }
  return result;
}

void send_set_playfile(const str& call_id, const str& files, bool loop,
                       const str& speed) {
  str resolved = audio_file_path(call_id, files);
  log_play(resolved);
  using m = set_playfile_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id).flag(m::loop, loop).put(m::files, resolved);
  // A speed text "0" is not empty and is sent as 0, while an empty text leaves Speed out.
  if (!speed.empty()) w.number(m::speed, speed.to_int());
  w.send_to_srv();
}

void send_set_playback_speed(const str& call_id, int speed) {
  using m = set_playback_speed_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id).number(m::speed, speed);
  w.send_to_srv();
}

void send_set_moh_file(const str& call_id, const str& source, int destination,
                       int delta) {
  str file = source;
  // "file:jazz" becomes "$m/jazz" and then "audio_moh/jazz", while "file:$a/x" keeps its own
  // prefix. The empty test must precede the read of file[0].
  if (source.left(5) == "file:") {
    file = source.substr(5);
    if (file.empty() || file[0] != '$') file = str("$m/") + file;
  }
  str resolved = audio_file_path(call_id, file);
  using m = set_moh_file_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id)
      .put(m::file, resolved)
      .number(m::destination, destination)
      .number(m::delta, delta);
  w.send_to_srv();
}
