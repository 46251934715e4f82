// The first NOTIFYs of dialog and presence list subscriptions and the
// regidx rows that tie the covered accounts to them.
#include <gtest/gtest.h>

#include "callcontrol/registration_queries.h"
#include "foundation/constants.h"
#include "phone_fixture.h"
#include "provisioning/presence.h"

namespace {

class ResourceLists : public phone_fixture {
 protected:
  void SetUp() override {
    phone_fixture::SetUp();
    ext10 = add_extension(dom, {"10"});
    ext9 = add_extension(dom, {"9"});
    ext210 = add_extension(dom, {"210"}, "Front", "Desk");
  }
  int ext10 = 0, ext9 = 0, ext210 = 0;
};

TEST_F(ResourceLists, EmptyBuddiesGiveAnEmptyMultipartBody) {
  int sub = add_registration(ext[1], "dialog");
  send_dialog_list(ext[1], sub);
  ASSERT_EQ(sent_events().size(), 1u);
  EXPECT_EQ(sent_events()[0].type,
            "multipart/related;boundary=break;type=\"application/"
            "dialog-info+xml\"");
  EXPECT_EQ(sent_events()[0].body, "");
  EXPECT_EQ(regidx.size(), 0);
}

TEST_F(ResourceLists, DialogListPartsInAliasOrderWithVersions) {
  // "2*" covers 201 (the subscriber, left out), 202 (which only 205 may
  // watch), 203 to 205 and 210; "1?" adds 10, not 9; "3*" the queue 300,
  // which is no extension.
  set_ext(ext[1], col_buddies, "2* 1? 3*");
  users.set(ext[2], col_dialog_subscribe, s("205"), false, false);
  int sub = add_registration(ext[1], "dialog");
  send_dialog_list(ext[1], sub);
  ASSERT_EQ(sent_events().size(), 1u);
  const std::string& body = sent_events()[0].body;
  std::vector<std::string> entities;
  for (size_t at = 0; (at = body.find("entity=\"", at)) != std::string::npos;
       at++)
    entities.push_back(body.substr(at + 8, body.find('"', at + 8) - at - 8));
  EXPECT_EQ(entities, (std::vector<std::string>{
                          "sip:10@pbx.example", "sip:203@pbx.example",
                          "sip:204@pbx.example", "sip:205@pbx.example",
                          "sip:210@pbx.example"}));
  EXPECT_NE(body.find("version=\"1\" state=\"full\" entity=\"sip:10@"),
            std::string::npos);
  EXPECT_NE(body.find("version=\"5\" state=\"full\" entity=\"sip:210@"),
            std::string::npos);
  EXPECT_NE(body.find("<dialog id=\"210\"><state>terminated</state><local>"
                      "<identity display-name=\"210 (Front Desk)\">"),
            std::string::npos);
  EXPECT_NE(body.find("<identity display-name=\"203\">"), std::string::npos);
  EXPECT_EQ(body.rfind("--break\r\nContent-Type: application/dialog-info+xml"
                       "\r\n\r\n<?xml",
                       0),
            0u);
  EXPECT_EQ(body.substr(body.size() - 11), "--break--\r\n");
  EXPECT_EQ(regidx.size(), 5);
  EXPECT_EQ(user_registrations(ext210, s("dialog")), (std::set<int>{sub}));

  // The next single-account NOTIFY continues the count.
  sent_events().clear();
  add_call("c1", "<sip:203@pbx.example>", "<sip:209@pbx.example>", c_connected,
           ext[3]);
  notify_dialog_state(ext[3], 0);
  ASSERT_EQ(sent_events().size(), 1u);
  EXPECT_NE(sent_events()[0].body.find("version=\"6\""), std::string::npos);

  // A new list for the same subscription replaces its rows.
  send_dialog_list(ext[1], sub);
  EXPECT_EQ(regidx.size(), 5);
}

TEST_F(ResourceLists, PresenceListWithPublishedDocuments) {
  set_ext(ext[1], col_presence, "20[23]");
  set_ext(ext[2], col_pbody, "<presence>two</presence>");
  int sub = add_registration(ext[1], "presence");
  send_presence_list(ext[1], sub);
  ASSERT_EQ(sent_events().size(), 1u);
  EXPECT_EQ(sent_events()[0].type,
            "multipart/related;type=\"application/rlmi+xml\"; "
            "start=\"<sip:201@pbx.example>\"; boundary=\"break\"");
  EXPECT_EQ(sent_events()[0].body,
            "--break\r\nContent-Transfer-Encoding: binary\r\nContent-ID: "
            "<sip:201@pbx.example>\r\nContent-Type: "
            "application/rlmi+xml;charset=\"UTF-8\"\r\n\r\n"
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><list "
            "xmlns=\"urn:ietf:params:xml:ns:rlmi\" uri=\"sip:201@pbx.example\" "
            "version=\"1\" fullState=\"true\"><resource "
            "uri=\"sip:202@pbx.example\"><name>202</name></resource><resource "
            "uri=\"sip:203@pbx.example\"><name>203</name></resource></list>"
            "\r\n--break\r\nContent-Transfer-Encoding: binary\r\nContent-ID: "
            "<sip:202@pbx.example>\r\nContent-Type: "
            "application/pidf+xml;charset=\"UTF-8\"\r\n\r\n"
            "<presence>two</presence>\r\n--break--\r\n");
  EXPECT_EQ(regidx.size(), 2);
}

TEST_F(ResourceLists, PublishedBoundaryIsLeftOut) {
  set_ext(ext[1], col_presence, "202");
  set_ext(ext[2], col_pbody, "<p/>\r\n--break--\r\n");
  int sub = add_registration(ext[1], "presence");
  send_presence_list(ext[1], sub);
  ASSERT_EQ(sent_events().size(), 1u);
  const std::string& body = sent_events()[0].body;
  EXPECT_EQ(body.find("<p/>"), std::string::npos);
  EXPECT_EQ(body.substr(body.size() - 20), "</list>\r\n--break--\r\n");
  EXPECT_EQ(count_log("Presence of 202 left out: contains the multipart "
                      "boundary"),
            1);
}

}  // namespace
