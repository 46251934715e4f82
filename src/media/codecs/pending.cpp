// Stand-ins until SRTP is built: srtp_available() is false, so no leg
// announces or takes a key and nothing is encrypted. A keyed packet cannot
// be authenticated, so the receive side refuses it.
#include "media/codecs/srtp.h"

void srtp_context::init(const str&, const str&, uint32_t) {}
void srtp_context::clear() {}
void srtp_context::encrypt_rtp(str&, int, int) {}
bool srtp_context::check_rtp_tag(const str&, const str&, int) { return false; }
void srtp_context::decrypt_rtp(str&, int, uint32_t) {}
str srtp_context::rtp_tag(const str&, int, int) { return str(); }
