// The WAV cache and the request list of the audio file thread.
//
// The cache holds every file a reader uses, whole, in memory. Each entry
// counts its holders by the load id of the read state that loaded it, so a
// release counts only against the entry its own load counted: after a
// delete or rename dropped an entry, an old reader's release never touches
// a newer entry of the same name. Contents never change once cached.
//
// Locks: audio_mutex (leaf) guards the cache map and the request list;
// nothing is logged or posted to the bus while it is held.
// audio_references_mutex (leaf) guards the references counter.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "foundation/mutex.h"
#include "foundation/str.h"

extern mutex audio_mutex;
extern mutex audio_references_mutex;
extern semaphore audio_sema;

struct wav_cache_entry {
  std::string contents;              // the whole file; empty when unreadable
  std::set<uint64_t> holders;        // load ids not yet released
  bool keep = false;                 // stays when the last holder is gone
  bool missing = false;              // could not be opened (already logged)
  std::atomic<bool> dropped{false};  // deleted, renamed or released away
};

enum class audio_request_kind { load, release, write, remove, rename };

struct audio_request {
  audio_request_kind kind = audio_request_kind::load;
  std::string name;
  std::string data;    // bytes to write, or the new name of a rename
  int format_tag = 0;  // 49 GSM, else PCM (write)
  bool flag = false;   // keep (load) or first write (write)
  bool final = false;  // the write ends the recording
  uint32_t total = 0;  // data bytes of the whole recording so far (write)
  uint64_t owner = 0;  // load id (load, release) or recording id (write)
};

// A fresh id for a read state or a recording; never 0.
uint64_t audio_new_id();

// Each takes audio_mutex, queues one request and signals audio_sema once.
void audio_load_request(const str& name, bool keep, uint64_t load_id);
void audio_release_request(const str& name, uint64_t load_id);
void audio_write_request(const str& name, std::string data, int format_tag,
                         bool first, bool final, uint32_t total,
                         uint64_t recording_id);
// Queues a rename without waking the thread (carried out, in order, with
// the next request that wakes it). Takes audio_mutex.
void audio_rename_request(const str& from, const str& to,
                          uint64_t recording_id);

// The cache map and the request list, under audio_mutex; for the audio
// file thread. wav_cache_counted refreshes the size wav_cache_status shows.
std::map<std::string, std::shared_ptr<wav_cache_entry>>& wav_cache_entries();
std::deque<audio_request>& audio_request_list();
void wav_cache_counted();

// The entry of `name` when it is cached and holds load_id; null otherwise.
// Takes audio_mutex.
std::shared_ptr<wav_cache_entry> wav_cache_find(const str& name,
                                                uint64_t load_id);

// "WAV cache: %d" with the number of entries; any thread, no lock.
str wav_cache_status();
int wav_cache_size();

// Live read states plus live recording states.
void audio_references_add(int delta);
int audio_references();

// Carries out every request queued now, in posting order (the work of one
// wake-up of the audio file thread); tests call it instead of running the
// thread. Takes and releases audio_mutex; no lock held on entry.
void audio_run_requests();

// For tests: forgets every cache entry, queued request and recording.
void audio_reset_for_test();
