// Replaces the host's reboot in a test program before any test runs: a test
// that reaches it fails. Tests that expect a reboot install a recorder of
// their own and put the guard back.
#pragma once

#include <gtest/gtest.h>

#include "foundation/host_reboot.h"

inline void reboot_refused() { ADD_FAILURE() << "the host reboot was reached"; }

struct reboot_guard_environment : ::testing::Environment {
  void SetUp() override { host_reboot = reboot_refused; }
};

inline ::testing::Environment* const reboot_guard =
    ::testing::AddGlobalTestEnvironment(new reboot_guard_environment);
