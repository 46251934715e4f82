#include "bus/dispatch.h"

#include <gtest/gtest.h>

#include "bus/envelope.h"
#include "bus_fixture.h"
#include "foundation/log.h"

namespace {

using namespace bus_test;

class Dispatch : public BusTables {
 protected:
  void SetUp() override {
    BusTables::SetUp();
    log_reset_state();
    log_up = true;
    set_log_level(9);
    set_log_category(log_soap, true);
  }
  void TearDown() override {
    log_reset_state();
    BusTables::TearDown();
  }
  static std::vector<std::pair<std::string, std::string>> logged() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const log_entry& e : log_entries)
      out.push_back({s(e.text), s(e.extra)});
    return out;
  }
};

// Each message carries its own name as content, so the recorder shows which
// names reached a handler and in what order.
TEST_F(Dispatch, EveryTableNameReachesItsHandler) {
  struct half {
    soap_route* routes;
    int count;
    bool core;
  } halves[] = {{srv_soap_routes, srv_soap_route_count, true},
                {ctrl_soap_routes, ctrl_soap_route_count, false}};
  for (const half& h : halves) {
    record_all(h.routes, h.count);
    seen.clear();
    std::vector<std::string> names;
    str body;
    for (int i = 0; i < h.count; ++i) {
      names.push_back(h.routes[i].name);
      body += str::format("<qmx:%S>%S</qmx:%S>", h.routes[i].name,
                          h.routes[i].name, h.routes[i].name);
    }
    if (h.core)
      srv_soap_dispatch(soap_envelope(body));
    else
      ctrl_soap_dispatch(soap_envelope(body));
    EXPECT_EQ(seen, names);
  }
  EXPECT_EQ(srv_soap_route_count, 34);
  EXPECT_EQ(ctrl_soap_route_count, 26);
}

TEST_F(Dispatch, NamesMatchWithAnyPrefixButOnlyInExactCase) {
  route(srv_soap_routes, srv_soap_route_count, "Reset", record);
  struct {
    const char* text;
    size_t dispatched;
  } cases[] = {
      {"<env:Envelope><env:Body><qmx:Reset></qmx:Reset></env:Body>"
       "</env:Envelope>",
       1},
      {"<Envelope><Body><Reset></Reset></Body></Envelope>", 1},
      {"<s:Envelope><s:Body><x:Reset/></s:Body></s:Envelope>", 1},
      {"<env:Envelope><env:Body><qmx:reset></qmx:reset></env:Body>"
       "</env:Envelope>",
       0},
      {"<?xml version=\"1.0\"?><!-- note --> <env:Envelope><env:Body>"
       "<qmx:Reset></qmx:Reset></env:Body></env:Envelope>\r\n",
       1},
      // A header is passed over; so is an element in no table.
      {"<env:Envelope><env:Header><qmx:Reset></qmx:Reset></env:Header>"
       "<env:Body><qmx:FailoverRequest/><qmx:Reset></qmx:Reset></env:Body>"
       "</env:Envelope>",
       1},
      // Two Body elements, two messages each.
      {"<env:Envelope><env:Body><qmx:Reset></qmx:Reset><qmx:Reset></qmx:Reset>"
       "</env:Body><env:Body><qmx:Reset></qmx:Reset></env:Body>"
       "</env:Envelope>",
       3},
      {"<env:Envelope><env:Body/></env:Envelope>\r\n", 0},
      {"<env:Envelope><env:Body></env:Body></env:Envelope>\r\n", 0},
  };
  for (const auto& c : cases) {
    for (bool core : {true, false}) {
      seen.clear();
      if (core) {
        route(srv_soap_routes, srv_soap_route_count, "Reset", record);
        EXPECT_FALSE(srv_soap_dispatch(c.text)) << c.text;
      } else {
        // The application has no Reset: use one of its own names.
        std::string t = c.text;
        for (size_t p; (p = t.find("Reset")) != std::string::npos;)
          t.replace(p, 5, "DialogEND");
        for (size_t p; (p = t.find("reset")) != std::string::npos;)
          t.replace(p, 5, "dialogEND");
        route(ctrl_soap_routes, ctrl_soap_route_count, "DialogEND", record);
        ctrl_soap_dispatch(str(t.c_str()));
      }
      EXPECT_EQ(seen.size(), c.dispatched) << c.text << " core " << core;
    }
  }
  // None of these is a failure: nothing is logged.
  EXPECT_TRUE(logged().empty());
}

TEST_F(Dispatch, StartDialogAnywhereInTheTextMakesTheResultTrue) {
  route(srv_soap_routes, srv_soap_route_count, "StartDialog", record);
  route(srv_soap_routes, srv_soap_route_count, "SetCodecs", record);
  EXPECT_TRUE(srv_soap_dispatch(soap_envelope(
      "<qmx:StartDialog>a</qmx:StartDialog><qmx:SetCodecs>b</qmx:SetCodecs>")));
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(
      srv_soap_dispatch(soap_envelope("<qmx:SetCodecs>c</qmx:SetCodecs>")));
  // A StartDialog that nobody may handle is still a StartDialog.
  EXPECT_TRUE(srv_soap_dispatch(
      "<env:Envelope><env:Body/><env:Body><StartDialog/></env:Body>"
      "</env:Envelope>"));
}

TEST_F(Dispatch, HandlersGetTheRawContentStillEscaped) {
  route(ctrl_soap_routes, ctrl_soap_route_count, "AdminEmail", record);
  route(ctrl_soap_routes, ctrl_soap_route_count, "DialogEND", record);
  // The Body child of AdminEmail belongs to the message, not the envelope.
  const char* admin =
      "<Type>email_cpu_limit</Type><Subject>a &amp; b</Subject>"
      "<env:Body>x &lt; y</env:Body>";
  ctrl_soap_dispatch(soap_envelope(str("<qmx:AdminEmail>") + admin +
                                   "</qmx:AdminEmail><qmx:DialogEND>k"
                                   "</qmx:DialogEND>"));
  EXPECT_EQ(seen, (std::vector<std::string>{admin, "k"}));
}

TEST_F(Dispatch, ATextThatIsNoEnvelopeIsLoggedAndDropped) {
  record_all(srv_soap_routes, srv_soap_route_count);
  record_all(ctrl_soap_routes, ctrl_soap_route_count);
  const char* bare = "<qmx:Reset></qmx:Reset>";
  EXPECT_FALSE(srv_soap_dispatch(bare));
  ctrl_soap_dispatch("<qmx:RRU></qmx:RRU>");
  ctrl_soap_dispatch("");
  // Envelope is compared with case as well.
  ctrl_soap_dispatch(
      "<env:envelope><env:Body><qmx:RRU></qmx:RRU></env:Body>"
      "</env:envelope>");
  EXPECT_TRUE(seen.empty());
  auto lines = logged();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].first, "SOAP: Unrecognized type, expect envelope");
  EXPECT_EQ(lines[0].second, bare);
  EXPECT_EQ(lines[1].first, "SOAP: Unrecognized type qmx:RRU, expect envelope");
  EXPECT_EQ(lines[1].second, "");
  EXPECT_EQ(lines[2].first, "SOAP: Unrecognized type , expect envelope");
  EXPECT_EQ(lines[3].first,
            "SOAP: Unrecognized type env:envelope, expect envelope");
}

TEST_F(Dispatch, AnEmptyTextGivesTheCoreFalseWithoutALog) {
  EXPECT_FALSE(srv_soap_dispatch(str()));
  EXPECT_TRUE(logged().empty());
}

// Texts cut short or badly nested end the walk; nothing hangs or reads
// past the text.
TEST_F(Dispatch, BrokenTextsEndTheWalkQuietly) {
  record_all(srv_soap_routes, srv_soap_route_count);
  record_all(ctrl_soap_routes, ctrl_soap_route_count);
  struct {
    const char* text;
    size_t dispatched;  // by each half
  } cases[] = {
      {"<", 0},
      {"<<<<>>>>", 0},
      {"<!-- unterminated", 0},
      {"<?xml", 0},
      {"<env:Envelope>", 0},
      // A message whose end never comes is not handed on.
      {"<env:Envelope><env:Body><qmx:Reset>", 0},
      {"<env:Envelope><env:Body></qmx:Reset></env:Body></env:Envelope>", 0},
      // The envelope's end is missing, the message's is there.
      {"<env:Envelope><env:Body><qmx:TAPI><a></a></qmx:TAPI><qmx:Reset>"
       "</qmx:Reset></env:Body>",
       1},
  };
  for (const auto& c : cases) {
    seen.clear();
    srv_soap_dispatch(c.text);
    ctrl_soap_dispatch(c.text);
    EXPECT_EQ(seen.size(), 2 * c.dispatched) << c.text;
  }
}

TEST_F(Dispatch, TheApplicationFillsItsTableByName) {
  EXPECT_TRUE(set_ctrl_soap_handler("TrunkStatus", record));
  EXPECT_FALSE(set_ctrl_soap_handler("trunkstatus", record));
  EXPECT_FALSE(set_ctrl_soap_handler("Reset", record));
  ctrl_soap_dispatch(
      soap_envelope("<qmx:TrunkStatus>t</qmx:TrunkStatus>"
                    "<qmx:RRU>r</qmx:RRU>"));
  // RRU has no handler yet: passed over.
  EXPECT_EQ(seen, (std::vector<std::string>{"t"}));
}

}  // namespace
