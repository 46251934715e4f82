// The presence NOTIFY of an account: its extension's published document,
// empty for any other account, sent even when empty.
#include "provisioning/presence.h"

#include <string>
#include <vector>

#include "../config/account_fixture.h"
#include "callcontrol/voicemail_entries.h"
#include "foundation/run_locks.h"

namespace {

std::vector<std::string> events;

class Presence : public account_fixture {
 protected:
  void SetUp() override {
    account_fixture::SetUp();
    ctrl_run_mutex.lock();
    events.clear();
    voicemail_calls.send_event_to_registrations =
        [](int account, int registration, const str& event, const str& type,
           const str& body) {
          events.push_back(std::to_string(account) + " " +
                           std::to_string(registration) + " " +
                           std::string(event.data(), event.length()) + " [" +
                           std::string(type.data(), type.length()) + "] [" +
                           std::string(body.data(), body.length()) + "]");
        };
  }
  void TearDown() override {
    voicemail_calls = default_voicemail_entries();
    ctrl_run_mutex.unlock();
    account_fixture::TearDown();
  }
};

TEST_F(Presence, DocumentOfTheExtension) {
  int dom = add_domain("pbx.example");
  int ext = add_extension(dom, {"201"});
  int hunt = add_account(dom, t_hunts, {"400"}, 1);
  int row = users.get(ext, col_id).to_int();
  notify_presence(ext, 7);
  extensions.set(row, col_ptype, s("application/pidf+xml"), false, false);
  extensions.set(row, col_pbody, s("<p>&</p>"), false, false);
  notify_presence(ext, 0);
  notify_presence(hunt, 0);
  std::string e = std::to_string(ext), h = std::to_string(hunt);
  EXPECT_EQ(events, (std::vector<std::string>{
                        e + " 7 presence [] []",
                        e + " 0 presence [application/pidf+xml] [<p>&</p>]",
                        h + " 0 presence [] []"}));
}

}  // namespace
