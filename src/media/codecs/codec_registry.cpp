#include "media/codecs/codec_registry.h"

#include <map>

#include "foundation/log.h"
#include "media/codecs/codec_mapping.h"
#include "media/codecs/codec_preference.h"

const int codec_dtmf = 1;
const int codec_ulaw = 2;
const int codec_alaw = 3;
const int codec_gsm = 4;
const int codec_g726 = 5;
const int codec_linear = 6;
const int codec_g722 = 7;
const int codec_g729 = 8;

namespace {

struct builtin_codec {
  const char* name;
  int payload;  // static payload type; -1 for none
};

// In id order 1 to 8.
const builtin_codec builtin[] = {
    {"telephone-event/8000", 101},
    {"pcmu/8000", 0},
    {"pcma/8000", 8},
    {"gsm/8000", 3},
    {"g726-32/8000", 2},
    {"l16/8000", -1},
    {"g722/8000", 9},
    {"g729/8000", 18},
};
constexpr int builtin_count = 8;

// Static payload types in the order local_codec_maping receives them.
const int static_order[] = {0, 8, 3, 2, 9, 101, 18};

struct registry {
  std::map<str, int> id_by_name;
  std::map<int, str> name_by_id;
  int next_id = 1;
  bool full_logged = false;
};

void add_static_payloads() {
  for (int payload : static_order)
    for (int i = 0; i < builtin_count; ++i)
      if (builtin[i].payload == payload) local_codec_maping.add(payload, i + 1);
}

registry& reg() {
  static registry r;
  if (r.next_id == 1) {
    for (const builtin_codec& c : builtin) {
      str name(c.name);
      r.id_by_name[name] = r.next_id;
      r.name_by_id[r.next_id] = name;
      ++r.next_id;
    }
    add_static_payloads();
  }
  return r;
}

// The part before the first "/".
str word_of(const str& name) {
  int slash = name.find(str("/"));
  return slash < 0 ? name : name.left(slash);
}

}  // namespace

void codec_registry_init() {
  reg();
  add_static_payloads();
  codec_preference_load();
}

int codec_register(const str& text) {
  registry& r = reg();
  str name = to_lower(text);
  str third = name.word(2, str("/"));
  if (!third.empty())
    name = name.word(0, str("/")) + str("/") + name.word(1, str("/"));
  if (name == "g729a/8000") name = str("g729/8000");
  auto it = r.id_by_name.find(name);
  if (it != r.id_by_name.end()) return it->second;
  if (r.next_id - 1 - builtin_count >= codec_registry_learned_limit) {
    if (!r.full_logged && log_enabled(log_media, 3))
      log_write(log_media, 3,
                str::format("Codec registry full, ignoring %s", &name),
                str::null);
    r.full_logged = true;
    return -1;
  }
  int id = r.next_id++;
  r.id_by_name[name] = id;
  r.name_by_id[id] = name;
  return id;
}

str codec_name(int codec_id) {
  registry& r = reg();
  auto it = r.name_by_id.find(codec_id);
  return it == r.name_by_id.end() ? str::null : it->second;
}

int codec_from_text(const str& text) {
  registry& r = reg();
  if (text.is_number()) return codec_from_payload(text.to_int());
  str word = to_lower(text);
  if (word == "g729a") word = str("g729");
  for (int id = 1; id <= builtin_count; ++id)
    if (word_of(r.name_by_id[id]) == word) return id;
  for (const auto& [name, id] : r.id_by_name)
    if (id > builtin_count && word_of(name) == word) return id;
  if (word == "ulaw") return codec_ulaw;
  if (word == "alaw") return codec_alaw;
  if (word == "gsm") return codec_gsm;
  if (word == "g729") return codec_g729;
  if (word == "g726") return codec_g726;
  if (word == "g722") return codec_g722;
  return -1;
}

int codec_to_payload(int codec_id) {
  reg();
  return local_codec_maping.payload_for_codec(codec_id);
}

int codec_from_payload(int payload_type) {
  reg();
  return local_codec_maping.codec_for_payload(payload_type);
}

int codec_registry_size() { return static_cast<int>(reg().id_by_name.size()); }
