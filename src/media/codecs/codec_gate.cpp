#include "media/codecs/codec_gate.h"

#include "media/codecs/codec_registry.h"

bool codec_has_coder(int codec_id) {
  return codec_id == codec_dtmf || codec_id == codec_ulaw ||
         codec_id == codec_alaw || codec_id == codec_gsm ||
         codec_id == codec_g726 || codec_id == codec_linear ||
         codec_id == codec_g722 || codec_id == codec_g729;
}
