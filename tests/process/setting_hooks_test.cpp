// The change hooks that the start-up sets on the settings.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "config/settings.h"
#include "foundation/run_locks.h"
#include "media/codecs/codec_mapping.h"
#include "process/hooks.h"

namespace {

class SettingHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < setting_count; ++i) setting_values[i] = str::null;
    settings_assign_defaults();
    set_hooks();
  }
};

// The codec preference is reloaded under the core's big lock: while another
// thread holds srv_run_mutex the list must not change.
TEST_F(SettingHooksTest, CodecPreferenceReloadsUnderTheCoreLock) {
  single_thread_mode = false;
  srv_run_mutex.lock();
  local_codec_maping.list.clear();
  std::atomic<bool> done{false};
  std::thread setter([&] {
    set_setting(114, str("8 0"), false);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done.load());
  EXPECT_TRUE(local_codec_maping.list.empty());
  srv_run_mutex.unlock();
  setter.join();
  srv_run_mutex.lock();
  std::vector<int> list = local_codec_maping.list;
  srv_run_mutex.unlock();
  single_thread_mode = true;
  EXPECT_EQ(list, (std::vector<int>{3, 2, 1}));  // pcma, pcmu, telephone-event
}

// Lock order srv_run_mutex -> settings_mutex: a core thread that holds its big
// lock and reads a setting must not wait for a set_setting(114) that is
// itself waiting for the big lock.
TEST_F(SettingHooksTest, CodecPreferenceChangeDoesNotHoldTheSettingsLock) {
  single_thread_mode = false;
  srv_run_mutex.lock();
  std::thread setter([] { set_setting(114, str("9"), false); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  auto reader = std::async(std::launch::async, [] { return get_setting(0); });
  bool read_in_time =
      reader.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  srv_run_mutex.unlock();
  setter.join();
  reader.wait();
  single_thread_mode = true;
  EXPECT_TRUE(read_in_time);
}

}  // namespace
