// The prompt files of a stream: one opened at the stream's speed (the file
// opened ahead when it is that one), the next one opened ahead, the speed.
#include "media/rtp/media_stream.h"

void media_stream::open_prompt(const str& name) {
  if (playback_next.is_open() && name == playback_next_name)
    playback_reader = playback_next;
  else
    playback_reader.open(name, false);
  playback_next.close();
  playback_next_name.clear();
  playback_reader.set_speed(playback_speed);
}

void media_stream::preload_prompt() {
  str name;
  if (!playback_queue.empty())
    name = playback_queue.front();
  else if (playback_loop)
    name = playback_list.word(0, " ");
  if (name.empty() || name == playback_next_name) return;
  playback_next.open(name, false);
  playback_next_name = playback_next.is_open() ? name : str();
}

void media_stream::set_playback_speed(int factor) {
  playback_speed = factor;
  playback_reader.set_speed(factor);
}
