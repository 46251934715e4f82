// Media state that the application sets on a leg through the bus: the
// prompt list, its speed, the music on hold and its gain ramp, the
// recordings, fax detection, and the move of all of it to another leg.
#include "bus/dialog_event_messages.h"
#include "media/callport/call_port.h"
#include "media/rtp/output_slot.h"

namespace {

constexpr int wav_format_gsm = 49;
constexpr int wav_format_linear = 7;
constexpr int prompt_frame_bytes = 160;
constexpr int64_t silent_list_report_ns = 1000000000;  // 1 s

std::deque<str> split_list(const str& files) {
  std::deque<str> names;
  for (int n = 0;; ++n) {
    str name = files.field(n, ' ');
    if (name.empty()) break;
    names.push_back(name);
  }
  return names;
}

}  // namespace

void call_port::set_playback(const str& files) {
  if (files == playback_list) return;
  playback_reader.close();
  playback_next.close();
  playback_next_name.clear();
  playback_queue = split_list(files);
  playback_list = files;
  playback_started = rtimestamp::now();
  playback_heard = false;
  eof_pending = false;
  if (!playback_queue.empty()) {
    open_prompt(playback_queue.front());
    playback_queue.pop_front();
    eof_pending = !playback_reader.is_open();
    preload_prompt();
  }
  set_passthrough();
}

// The end of a pass: reported, then looped or forgotten. A pass that gave
// no audio waits until a second after it began (eof_pending meanwhile).
void call_port::end_of_list(rtimestamp now) {
  if (!playback_heard &&
      (now - playback_started).value < silent_list_report_ns) {
    eof_pending = true;
    return;
  }
  eof_pending = false;
  if (playback_alert) soap_dialog_eof(key, playback_list);
  if (!playback_loop) {
    playback_list.clear();
    playback_queue.clear();
    playback_next.close();
    playback_next_name.clear();
    return;
  }
  playback_queue = split_list(playback_list);
  playback_started = now;
  playback_heard = false;
}

str call_port::next_prompt_frame(rtimestamp now) {
  // Each file of the queue is tried at most once per frame; a pass ends
  // at most once.
  bool ended = false;
  for (;;) {
    if (playback_reader.is_open()) {
      str frame = playback_reader.read(prompt_frame_bytes);
      if (frame.length() == prompt_frame_bytes) {
        // The silence of a file still loading is not audio of the list.
        if (playback_reader.is_parsed()) playback_heard = true;
        return frame;
      }
      playback_reader.close();
    }
    if (!playback_queue.empty()) {
      open_prompt(playback_queue.front());
      playback_queue.pop_front();
      preload_prompt();
      continue;
    }
    if (ended || (!eof_pending && playback_list.empty())) return str();
    ended = true;
    end_of_list(now);
    if (eof_pending || playback_queue.empty()) return str();
  }
}

void call_port::set_moh_source(const str& source) {
  if (source == moh_text) return;
  moh_text = source;
  if (source.empty())
    moh_source.close();
  else
    moh_source.open(source);
  set_passthrough();
  start_rtp();
}

void call_port::set_record_file(const str& id, const str& file, bool compress,
                                int seconds) {
  if (file.empty()) {
    auto it = recordings.find(id);
    if (it != recordings.end()) {
      it->second.writer.close();
      recordings.erase(it);
    }
  } else {
    recording& r = recordings[id];
    r.file = file;
    r.compressed = compress;
    r.max_seconds = seconds;
    r.writer.open(file, compress ? wav_format_gsm : wav_format_linear, seconds);
  }
  set_passthrough();
}

void call_port::change_record_file(const str& id, const str& file) {
  auto it = recordings.find(id);
  if (it != recordings.end()) it->second.writer.rename(file);
}

void call_port::copy_media(call_port& source) {
  playback_list = source.playback_list;
  playback_queue = source.playback_queue;
  playback_reader = source.playback_reader;
  playback_next = source.playback_next;
  playback_next_name = source.playback_next_name;
  playback_started = source.playback_started;
  playback_heard = source.playback_heard;
  playback_speed = source.playback_speed;
  playback_loop = source.playback_loop;
  playback_alert = source.playback_alert;
  eof_pending = source.eof_pending;
  report_dtmf = source.report_dtmf;
  moh_source = source.moh_source;
  moh_volume = source.moh_volume;
  moh_delta = source.moh_delta;
  moh_target = source.moh_target;
  moh_text = source.moh_text;
  recordings = source.recordings;
  for (int p : peers) output_slot_release(call_ports[p], index);
  peers.clear();
  single_peer = -1;
  set_conference(source.conference_id);
  copy_timers(source);
  set_passthrough();
}
