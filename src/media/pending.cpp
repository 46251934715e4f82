// Stand-ins for the call port operations of the parts not built yet (the
// mixing of conferences). Each does nothing.
#include "media/callport/call_port.h"
#include "media/rtp/confmix.h"
#include "media/rtp/media_path.h"

void confmix::put_frame(int, const str&) {}
void confmix::reset_member(int) {}
void confmix::set_playback(const str&) {}
