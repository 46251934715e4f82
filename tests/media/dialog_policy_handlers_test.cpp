// The core's dialog policy handlers on real call ports, fed hand-written
// message texts through the core's dispatcher.
#include <gtest/gtest.h>

#include <string>

#include "bus/dispatch.h"
#include "bus/envelope.h"
#include "port_fixture.h"

namespace {

using media_test::text_of;

// Wraps the element in an envelope and hands it to the dispatcher directly, so a test can check
// the port as soon as this returns.
void core_gets(const std::string& element) {
  srv_soap_dispatch(soap_envelope(str(element.c_str())));
}

class DialogPolicyHandlers : public media_test::port_test {
 protected:
  void SetUp() override {
    media_test::port_test::SetUp();
    // The call id and tag given here are what the messages name together as c@h#1.
    port_ = &call_ports[leg("c@h", "1")];
  }
  call_port& port() { return *port_; }
  call_port* port_ = nullptr;
};

TEST_F(DialogPolicyHandlers, CredentialsReplaceOnlyUserAndPassword) {
  // Every policy field gets a value first, so that a handler touching more than user and password
  // would show.
  port().policy_known = true;
  port().trusted = str("10.0.0.0/8");
  port().realm = str("h");
  port().auth_user = str("101");
  port().auth_password = str("old");
  port().challenge_bye = true;
  core_gets(
      "<qmx:SetDialogCredentials><CallID>c@h#1</CallID><Username>"
      "trunk&amp;1</Username><Password>p&lt;w</Password>"
      "</qmx:SetDialogCredentials>");
  // The values arrive with their XML entities decoded: trunk&amp;1 is stored as trunk&1.
  EXPECT_EQ(text_of(port().auth_user), "trunk&1");
  EXPECT_EQ(text_of(port().auth_password), "p<w");
  core_gets(
      "<qmx:SetDialogCredentials><CallID>c@h#1</CallID><Username>"
      "</Username></qmx:SetDialogCredentials>");
  EXPECT_TRUE(port().auth_user.empty());
  // The message had no Password element at all, and the old p<w is still cleared: the pair is
  // replaced as a whole.
  EXPECT_TRUE(port().auth_password.empty());
  EXPECT_TRUE(port().policy_known);
  EXPECT_EQ(text_of(port().trusted), "10.0.0.0/8");
  EXPECT_EQ(text_of(port().realm), "h");
  EXPECT_TRUE(port().challenge_bye);
}

TEST_F(DialogPolicyHandlers, CredentialsForAnUnknownLegDoNothing) {
  int before = log_entry_count();
  core_gets(
      "<qmx:SetDialogCredentials><CallID>c@h#2</CallID><Username>x"
      "</Username><Password>y</Password></qmx:SetDialogCredentials>");
  EXPECT_TRUE(port().auth_user.empty());
  // Only the tag differs from the existing leg, yet nothing matches, and the miss leaves no log
  // entry.
  EXPECT_EQ(log_entry_count(), before);
}

}  // namespace
