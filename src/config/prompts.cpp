#include "config/prompts.h"

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/files.h"

std::set<str> audio_prompt_index;

namespace {

const char* const optional_prompts[] = {
    "aa_sales",
    "aa_support",
    "aa_accounting",
    "aa_investor",
    "aa_public",
    "aa_complain",
    "aa_marketing",
    "aa_procurement",
    "aa_repair",
    "aa_legal",
    "aa_reservations",
    "aa_laundry",
    "aa_housekeep",
    "aa_reception",
    "aa_roomservice",
    "aa_frontdesk",
    "aa_operator",
    "aa_customer",
    "aa_valet",
    "aa_fitness",
    "aa_healthclub",
    "aa_bar",
    "aa_medical",
    "aa_restaurant",
    "aa_airline",
    "aa_bus",
    "aa_shuttle",
    "aa_golf",
    "aa_tour",
    "aa_businesscenter",
    "aa_store",
    "aa_massage",
    "aa_luggage",
    "aa_concierge",
    "aa_bell_captain",
    "aa_voicemail",
    "aa_checkout",
    "aa_intcall",
    "aa_emergency",
    "aa_wakeup",
    "aa_toroom",
    "aa_other_inquiries",
    "mb_to_move2",
    "mb_enter_choice2",
    "mb_saved2",
    "mb_to_mark_urgent",
    "mb_to_mark_private",
};

str prompt_path(const str& name, const str& language) {
  str path("audio_");
  path += language;
  path += '/';
  path += name;
  path += ".wav";
  return path;
}

bool has_content(const str& path) { return !read_file(path, false).empty(); }

}  // namespace

void index_prompt_file(const str& name, const str& language) {
  str path = prompt_path(name, language);
  if (has_content(path)) audio_prompt_index.insert(path);
}

void index_language_prompts(const str& language) {
  for (const char* name : optional_prompts)
    index_prompt_file(str(name), language);
}

void detect_prompt_languages() {
  str listing = list_directory(str("."), true);
  str tones, audio;
  while (!listing.empty()) {
    str line = listing.pop_line();
    str name = line.word(0, str::space);
    str kind = line.word(1, str::space);
    if (!(kind == str::c_dir) || !(name.left(6) == "audio_")) continue;
    str language = name.substr(6);
    if (language.empty() || language == "moh") continue;
    str dir("audio_");
    dir += language;
    if (has_content(dir + str("/ringback.wav"))) {
      if (!tones.empty()) tones += ' ';
      tones += language;
    }
    if (has_content(dir + str("/bi_1.wav"))) {
      if (!audio.empty()) audio += ' ';
      audio += language;
      index_language_prompts(language);
    }
  }
  if (!tones.empty()) set_setting_raw(setting_languages_tones, tones);
  if (!audio.empty()) set_setting_raw(setting_languages_audio, audio);
}

bool audio_file_known(const str& name, const str& language) {
  str prompt = name;
  if (name.contains('/')) prompt = name.field(1, '/').field(0, '.');
  return audio_prompt_index.count(prompt_path(prompt, language)) > 0;
}

str audio_source_text(const str& type, const str& parameter) {
  if (type == "wavein" || parameter.empty()) return type;
  str text = type;
  text += ':';
  text += trim(parameter, str::lws);
  return text;
}
