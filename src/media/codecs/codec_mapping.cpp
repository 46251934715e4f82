#include "media/codecs/codec_mapping.h"

codec_mapping local_codec_maping;

void codec_mapping::add(int payload_type, int codec_id) {
  codec_by_payload[payload_type] = codec_id;
  payload_by_codec[codec_id] = payload_type;
}

int codec_mapping::codec_for_payload(int payload_type) const {
  auto it = codec_by_payload.find(payload_type);
  return it == codec_by_payload.end() ? -1 : it->second;
}

int codec_mapping::payload_for_codec(int codec_id) const {
  auto it = payload_by_codec.find(codec_id);
  return it == payload_by_codec.end() ? -1 : it->second;
}

void codec_mapping::clear() {
  codec_by_payload.clear();
  payload_by_codec.clear();
  list.clear();
}
