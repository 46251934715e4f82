// libFuzzer target: the conference mixer. Each byte chooses an operation on
// one of 8 call ports: join or leave the room, a frame of any length and
// content (from the following bytes), the end of an event, or a mixing run.
// Properties: no crash; every frame the mixer gives a member is 160 bytes;
// no member's queue holds more than 6 frames.
#include <cstdint>

#include "config/settings.h"
#include "foundation/clock.h"
#include "foundation/run_locks.h"
#include "fuzz_check.h"
#include "media/callport/call_port.h"
#include "media/codecs/codec_registry.h"
#include "media/rtp/confmix.h"
#include "media/rtp/media_path.h"

namespace {

constexpr int members = 8;
constexpr int room = 5;
int ports[members];

void check_outputs() {
  for (int p : ports) {
    for (output_slot& s : call_ports[p].output_slots) {
      if (s.source != output_source_mixer) continue;
      while (s.read_pos != s.write_pos) {
        fuzz_check(s.frames[s.read_pos].length() == 160,
                   "every mixed frame is 160 bytes");
        s.frames[s.read_pos].clear();
        s.read_pos = (s.read_pos + 1) % output_slot_entries;
      }
    }
  }
  auto it = confmixs.find(room);
  if (it == confmixs.end()) return;
  for (auto& [index, m] : it->second->members)
    fuzz_check(m.queued() <= confmix_queue_limit, "at most 6 frames wait");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  settings_assign_defaults();
  codec_registry_init();
  rtimestamp::init();
  srv_run_mutex.lock();
  for (int i = 0; i < members; ++i) {
    str tag(i, 1);
    ports[i] = call_port_allocate(str("fuzz-mix"), tag);
    fuzz_check(ports[i] >= 0, "a call port is free");
    call_ports[ports[i]].setup(str("fuzz-mix#") + tag);
  }
  srv_run_mutex.unlock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  srv_run_mutex.lock();
  size_t at = 0;
  while (at < size) {
    uint8_t op = data[at++];
    call_port& p = call_ports[ports[(op >> 3) % members]];
    switch (op % 5) {
      case 0: p.set_conference(room); break;
      case 1: p.set_conference(0); break;
      case 2: {
        size_t n = at < size ? data[at++] * 2u : 0;
        if (n > size - at) n = size - at;
        auto it = confmixs.find(room);
        if (it != confmixs.end())
          it->second->put_frame(p.index, str(data + at, int(n)));
        at += n;
        break;
      }
      case 3:
        if (confmixs.count(room)) confmixs[room]->reset_member(p.index);
        break;
      default: confmix::next_sample(room); break;
    }
    check_outputs();
  }
  for (int i : ports) call_ports[i].set_conference(0);
  fuzz_check(confmixs.empty(), "the last member leaving erases the mixer");
  srv_run_mutex.unlock();
  return 0;
}
