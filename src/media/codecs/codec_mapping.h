// Two-way table between RTP payload types and codec ids, with an ordered
// codec list.
#pragma once

#include <map>
#include <vector>

struct codec_mapping {
  std::map<int, int> codec_by_payload;
  std::map<int, int> payload_by_codec;
  std::vector<int> list;  // codec ids in order of preference

  // Maps payload type to codec id and back; overwrites existing entries.
  void add(int payload_type, int codec_id);
  // Lookups; -1 when absent.
  int codec_for_payload(int payload_type) const;
  int payload_for_codec(int codec_id) const;
  // Empties both maps and the list.
  void clear();
};

// The core's static payload types; its list is the default codec preference
// (rebuilt by codec_preference_load). Used with srv_run_mutex held.
extern codec_mapping local_codec_maping;
