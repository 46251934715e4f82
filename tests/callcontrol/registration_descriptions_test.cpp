// The application's registration builders read back through their
// messages' descriptions, as the core reads them.
#include <gtest/gtest.h>

#include "../bus/round_trip.h"
#include "bus/messages/registration.h"
#include "callcontrol/registration_messages.h"

namespace {

using namespace bus_test;

// Holds all five characters that XML escapes, so a field written without escaping, or unescaped
// twice, does not read back equal.
const char marked[] = "a<b>&'\"c";

TEST_F(RoundTrips, RegistrationAnswersOfTheApplication) {
  // The lists name exactly the fields that must arrive. An empty refresh challenge leaves its
  // field out, while the other empty values are still sent as empty fields. A policy not found
  // carries only CallID and Found, whatever else was passed. The CSeq is the largest unsigned
  // 32-bit number and would read -1 if it were written as signed, whereas Expires has to keep its
  // -1.
  check({
      {"SetRegisterPolicy, found",
       [] {
         send_set_register_policy(true, marked, "10.0.0.0/8", marked, marked,
                                  marked, marked);
       },
       true,
       set_register_policy_message::name,
       read_fields<set_register_policy_message>,
       {{"CallID", marked},
        {"Found", "true"},
        {"Trusted", "10.0.0.0/8"},
        {"Realm", marked},
        {"Username", marked},
        {"Password", marked},
        {"ChallengeRefresh", marked}}},
      {"SetRegisterPolicy, found without a refresh challenge",
       [] { send_set_register_policy(true, "c", "", "", "", "", ""); },
       true,
       set_register_policy_message::name,
       read_fields<set_register_policy_message>,
       {{"CallID", "c"},
        {"Found", "true"},
        {"Trusted", ""},
        {"Realm", ""},
        {"Username", ""},
        {"Password", ""}}},
      {"SetRegisterPolicy, not found",
       [] { send_set_register_policy(false, "c", "t", "r", "u", "p", "x"); },
       true,
       set_register_policy_message::name,
       read_fields<set_register_policy_message>,
       {{"CallID", "c"}, {"Found", "false"}}},
      {"RegisterResponse",
       [] { send_register_response(marked, 4294967295u, 423, marked, -1); },
       true,
       register_response_message::name,
       read_fields<register_response_message>,
       {{"CallID", marked},
        {"CSeq", "4294967295"},
        {"Code", "423"},
        {"Explanation", marked},
        {"Expires", "-1"}}},
  });
}

}  // namespace
