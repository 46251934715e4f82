#include "media/codecs/codec_gate.h"

#include "media/codecs/codec_registry.h"

namespace {

bool codec_gate_open = false;

}  // namespace

bool codec_has_coder(int codec_id) {
  if (codec_id == codec_g729) return codec_gate_open;
  return true;
}

void codec_gate_set_for_test(bool open) { codec_gate_open = open; }
