// Descriptions of the playback and music-on-hold commands (see
// bus/message_description.h).
#pragma once

#include "bus/message_description.h"

// PlayLoop (1) comes before PlayFile (2) here, the reverse of set_dialog_state_message. The field
// files is plural, but its child is the single "PlayFile", not declared as repeated.
struct set_playfile_message {
  static constexpr char name[] = "SetPlayfile";
  enum field { call_id, loop, files, speed, field_count };
  static constexpr bus_child children[field_count] = {
      {"CallID", bus_form::text},
      {"PlayLoop", bus_form::word},
      {"PlayFile", bus_form::text},
      {"Speed", bus_form::word}};
};

// speed is 1 here and 3 in set_playfile_message, though both use the child "Speed" as a word.
struct set_playback_speed_message {
  static constexpr char name[] = "SetPlaybackSpeed";
  enum field { call_id, speed, field_count };
  static constexpr bus_child children[field_count] = {
      {"CallID", bus_form::text}, {"Speed", bus_form::word}};
};

// The application never writes MOHVolume; the core reads it.
struct set_moh_file_message {
  // volume keeps its entry at 4 because a child that is read needs its place in the table as much
  // as one that is written.
  static constexpr char name[] = "SetMohFile";
  enum field { call_id, file, destination, delta, volume, field_count };
  static constexpr bus_child children[field_count] = {
      {"CallID", bus_form::text},
      {"MOHFile", bus_form::text},
      {"MOHDestination", bus_form::word},
      {"MOHDelta", bus_form::word},
      {"MOHVolume", bus_form::word}};
};
