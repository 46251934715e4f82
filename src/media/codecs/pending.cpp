// Stand-ins until SRTP is built: srtp_available() is false, so no leg
// announces or takes a key and nothing is encrypted.
#include "media/codecs/srtp.h"

void srtp_context::init(const str&, const str&, uint32_t) {}
void srtp_context::clear() {}
void srtp_context::encrypt_rtp(str&, int, int) {}
