/*
 * Hands file work to the audio file thread and lets readers look up what it has loaded. Each
 * request function copies its names and bytes into an audio_request and appends it to a single
 * queue under audio_mutex, so requests keep their posting order. Nothing comes back to the caller:
 * a reader keeps asking wav_cache_find, with the load id it posted, until the entry shows up. A
 * separate counter under its own lock tracks the live reader and writer states.
 */
#include "media/audio/wav_cache.h"

mutex audio_mutex("audio_mutex");
mutex audio_references_mutex("audio_references_mutex");
semaphore audio_sema;

namespace {

std::atomic<uint64_t> next_id{1};
std::atomic<int> cache_size{0};
int references = 0;

// Never destroyed: handles of static call ports release at exit.
auto& entries = *new std::map<std::string, std::shared_ptr<wav_cache_entry>>;
auto& requests = *new std::deque<audio_request>;

std::string text(const str& s) { return std::string(s.data(), s.length()); }

// The signal comes after the unlock, so the thread it wakes does not run straight into a held
// audio_mutex.
void post(audio_request r, bool wake) {
  audio_mutex.lock();
  requests.push_back(std::move(r));
  audio_mutex.unlock();
  if (wake) audio_sema.signal();
}

}  // namespace

std::map<std::string, std::shared_ptr<wav_cache_entry>>& wav_cache_entries() {
  return entries;
}
std::deque<audio_request>& audio_request_list() { return requests; }
// Reads the map's size without locking, so the caller must hold audio_mutex. Until the next call
// wav_cache_size keeps giving the old count.
void wav_cache_counted() { cache_size = int(entries.size()); }

uint64_t audio_new_id() { return next_id++; }

void audio_load_request(const str& name, bool keep, uint64_t load_id) {
  audio_request r;
  r.kind = audio_request_kind::load;
  r.name = text(name);
  r.flag = keep;
  r.owner = load_id;
  post(std::move(r), true);
}

void audio_release_request(const str& name, uint64_t load_id) {
  audio_request r;
  r.kind = audio_request_kind::release;
  r.name = text(name);
  r.owner = load_id;
  post(std::move(r), true);
}

void audio_write_request(const str& name, std::string data, int format_tag,
                         bool first, bool final, uint32_t total,
                         uint64_t recording_id) {
  audio_request r;
  r.kind = audio_request_kind::write;
  r.name = text(name);
  r.data = std::move(data);
  r.format_tag = format_tag;
  r.flag = first;
  r.final = final;
  r.total = total;
  r.owner = recording_id;
  post(std::move(r), true);
}

void audio_rename_request(const str& from, const str& to,
                          uint64_t recording_id) {
  audio_request r;
  r.kind = audio_request_kind::rename;
  r.name = text(from);
  r.data = text(to);
  r.owner = recording_id;
  post(std::move(r), false);
}

std::shared_ptr<wav_cache_entry> wav_cache_find(const str& name,
                                                uint64_t load_id) {
  std::string key(name.data(), name.length());
  std::shared_ptr<wav_cache_entry> found;
  audio_mutex.lock();
  auto it = entries.find(key);
  // The load id must be among the holders, so an entry cached only for other readers is not
  // returned. The shared_ptr copied under the lock keeps the contents alive after the map drops
  // the entry.
  if (it != entries.end() && it->second->holders.count(load_id))
    found = it->second;
  audio_mutex.unlock();
  return found;
}

int wav_cache_size() { return cache_size; }

str wav_cache_status() {
  return str::format("WAV cache: %d", wav_cache_size());
}

void audio_references_add(int delta) {
  audio_references_mutex.lock();
  references += delta;
  audio_references_mutex.unlock();
}

int audio_references() {
  audio_references_mutex.lock();
  int n = references;
  audio_references_mutex.unlock();
  return n;
}
