// The element rules of the dialog-info, RLMI and PIDF schemas
// (tests/e2e/lib/validate_xml.py) over the documents built for every kind
// of account and the first NOTIFYs of list subscriptions. The checker is
// first shown to refuse the faults it is there for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/constants.h"
#include "phone_fixture.h"
#include "provisioning/dialog_records.h"
#include "provisioning/dialog_xml.h"
#include "provisioning/presence.h"

namespace {

// Runs an external Python checker over XML bodies and treats whatever it prints as faults, with an
// empty string meaning valid. The table test first tries the checker on hand-written bodies, good
// and bad, so that its silence in the later tests carries meaning. The fixture tests then build
// documents from calls rows through the dialog record functions, or take whole list NOTIFYs from
// sent_events, and pass each with its content type to the same schema_faults.
const char* type_dialog = "application/dialog-info+xml";

// The faults validate_xml.py finds in the body of that Content-Type (one
// line each; empty when it keeps the rules).
std::string schema_faults(const std::string& type, const std::string& body) {
  // mkstemp overwrites the six X's in place, so this must be a writable array and not a pointer to
  // a literal. It also creates the file at once, which keeps parallel runs from taking the same
  // name.
  char path[] = "/tmp/schema_doc_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return "mkstemp failed";
  close(fd);
  // The stream is a temporary, so the file is flushed and closed when this statement ends, before
  // the checker opens it by name. Binary mode keeps the line ends of the body as they are.
  std::ofstream(path, std::ios::binary) << body;
  // The command goes through a shell. The single quotes shield a type whose parameters hold
  // semicolons or double quotes, and the type itself must not contain a single quote. Sending
  // stderr to the pipe makes a Python traceback count as a fault too.
  std::string command = "/usr/bin/python3 " DERAVUD_SOURCE_DIR
                        "/tests/e2e/lib/validate_xml.py --type '" +
                        type + "' " + path + " 2>&1";
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "popen failed";
  // A line longer than 511 characters arrives in pieces, which the appending joins again.
  char buffer[512];
  while (fgets(buffer, sizeof buffer, p)) out += buffer;
  int status = pclose(p);
  unlink(path);
  // Callers judge by whether the text is empty, so a failing exit status without output needs
  // words of its own or the body would pass as valid.
  if (status != 0 && out.empty()) out = "validator failed without a word";
  return out;
}

// Supplies the namespace, version, state and entity, so a refused row built with it fails for its
// dialog content alone. The rows about those attributes write out their own root element.
std::string wrap(const std::string& dialogs) {
  return "<?xml version=\"1.0\"?><dialog-info "
         "xmlns=\"urn:ietf:params:xml:ns:dialog-info\" version=\"1\" "
         "state=\"full\" entity=\"sip:201@pbx.example\">" +
         dialogs + "</dialog-info>";
}

// Both halves are complete in themselves, identity before target, so the two order rows differ in
// verdict because of the order: local then remote passes, remote then local is refused.
const std::string local_ =
    "<local><identity>sip:201@x</identity><target uri=\"sip:201@x\"/></local>";
const std::string remote_ =
    "<remote><identity>sip:202@x</identity><target uri=\"sip:202@x\"/>"
    "</remote>";

// Each row a document and whether the rules accept it.
TEST(SchemaChecker, RefusesWhatTheSchemasRefuse) {
  struct row {
    const char* name;
    const char* type;
    std::string body;
    // Only the presence of a fault is compared, not its text. A refused row should therefore carry
    // a single fault, or it could be refused for a reason other than the one its name gives.
    bool valid;
  } rows[] = {
      {"bare wrapper", type_dialog, wrap(""), true},
      {"local before remote", type_dialog,
       wrap("<dialog id=\"a\" direction=\"recipient\"><state>confirmed"
            "</state>" +
            local_ + remote_ + "</dialog>"),
       true},
      {"remote before local", type_dialog,
       wrap("<dialog id=\"a\"><state>early</state>" + remote_ + local_ +
            "</dialog>"),
       false},
      {"display-name", type_dialog,
       wrap("<dialog id=\"a\"><state>terminated</state><local><identity "
            "display-name=\"201 (Ann)\">sip:201@x</identity></local>"
            "</dialog>"),
       true},
      {"display", type_dialog,
       wrap("<dialog id=\"a\"><state>terminated</state><local><identity "
            "display=\"Ann\">sip:201@x</identity></local></dialog>"),
       false},
      {"no version", type_dialog,
       "<dialog-info xmlns=\"urn:ietf:params:xml:ns:dialog-info\" "
       "state=\"full\" entity=\"sip:a@x\"/>",
       false},
      {"state neither full nor partial", type_dialog,
       "<dialog-info xmlns=\"urn:ietf:params:xml:ns:dialog-info\" "
       "version=\"0\" state=\"whole\" entity=\"sip:a@x\"/>",
       false},
      {"no namespace", type_dialog,
       "<dialog-info version=\"0\" state=\"full\" entity=\"sip:a@x\"/>", false},
      {"dialog without id", type_dialog,
       wrap("<dialog><state>confirmed</state></dialog>"), false},
      {"dialog without state", type_dialog, wrap("<dialog id=\"a\"/>"), false},
      {"lamp word as state", type_dialog,
       wrap("<dialog id=\"a\"><state>on</state></dialog>"), false},
      {"target without uri", type_dialog,
       wrap("<dialog id=\"a\"><state>early</state><local><target/></local>"
            "</dialog>"),
       false},
      {"a number that is none", type_dialog,
       wrap("<dialog id=\"a\"><state>early</state><duration>-1</duration>"
            "</dialog>"),
       false},
      {"duration after local", type_dialog,
       wrap("<dialog id=\"a\"><state>early</state>" + local_ +
            "<duration>1</duration></dialog>"),
       false},
      {"element of another namespace at the end", type_dialog,
       wrap("<dialog id=\"a\"><state>early</state><x:y xmlns:x=\"urn:x\"/>"
            "</dialog>"),
       true},
      {"rlmi list", "application/rlmi+xml",
       "<list xmlns=\"urn:ietf:params:xml:ns:rlmi\" uri=\"sip:201@x\" "
       "version=\"1\" fullState=\"true\"><resource uri=\"sip:202@x\"><name>"
       "202</name><instance id=\"i\" state=\"active\" cid=\"c\"/></resource>"
       "</list>",
       true},
      {"rlmi list without fullState", "application/rlmi+xml",
       "<list xmlns=\"urn:ietf:params:xml:ns:rlmi\" uri=\"sip:201@x\" "
       "version=\"1\"/>",
       false},
      {"rlmi name after resource", "application/rlmi+xml",
       "<list xmlns=\"urn:ietf:params:xml:ns:rlmi\" uri=\"sip:201@x\" "
       "version=\"1\" fullState=\"true\"><resource uri=\"sip:202@x\"/><name>"
       "n</name></list>",
       false},
      {"pidf", "application/pidf+xml",
       "<presence xmlns=\"urn:ietf:params:xml:ns:pidf\" entity=\"sip:a@x\">"
       "<tuple id=\"t1\"><status><basic>open</basic></status><note>n</note>"
       "</tuple></presence>",
       true},
      {"pidf tuple without status", "application/pidf+xml",
       "<presence xmlns=\"urn:ietf:params:xml:ns:pidf\" entity=\"sip:a@x\">"
       "<tuple id=\"t1\"><note>n</note></tuple></presence>",
       false},
      {"pidf basic busy", "application/pidf+xml",
       "<presence xmlns=\"urn:ietf:params:xml:ns:pidf\" entity=\"sip:a@x\">"
       "<tuple id=\"t1\"><status><basic>busy</basic></status></tuple>"
       "</presence>",
       false},
      {"a dialog-info body as pidf", "application/pidf+xml", wrap(""), false},
      {"not well-formed", type_dialog, "<dialog-info", false},
  };
  for (const row& r : rows) {
    std::string faults = schema_faults(r.type, r.body);
    EXPECT_EQ(faults.empty(), r.valid) << r.name << ": " << faults;
  }
}

class DocumentSchemas : public phone_fixture {
 protected:
  // The account's document as its NOTIFY carries it.
  std::string document(int account) {
    dialog_list list;
    account_dialog_records(list, account);
    str dialogs;
    // The records are joined in list order. An account without records gives the bare wrapper,
    // which the checker accepts, as the first row of the table shows.
    for (const dialog_record& r : list) dialogs += dialog_record_xml(r);
    // The number and the address are the same for each account, so the documents differ only in
    // their dialogs.
    return text_of(dialog_info_document(7, s("sip:x@pbx.example"), dialogs));
  }
  void expect_valid(int account, const char* what) {
    std::string doc = document(account);
    // Comparing with an empty string, instead of testing for emptiness, makes a failure print the
    // faults beside the document that caused them.
    EXPECT_EQ(schema_faults(type_dialog, doc), "") << what << "\n" << doc;
  }
};

// One address has a quoted display name and the other is bare, so both header forms pass through
// the builder. The unnamed namespace lets these constants share their names with those of another
// test file.
const char* a201 = "\"Ann\" <sip:201@pbx.example>;tag=a1";
const char* a202 = "<sip:202@pbx.example>;tag=b2";

TEST_F(DocumentSchemas, EveryAccountKindInEveryStateKeepsTheRules) {
  // Extensions: a call 201 -> 202 through its states, seen from both.
  int primary = add_call("c1#1", a201, a202, c_alerting, ext[1]);
  add_call("c1-b#2", a201, a202, c_alerting, ext[2], "c1#1");
  for (const str* state : {&c_alerting, &c_connected, &c_onhold, &c_holding}) {
    // The state is set on the primary alone. The row of 202 stays alerting and reaches the new
    // state through its reference to c1#1.
    calls.set(primary, col_state, *state, false, false);
    std::string what = "extension, " + text_of(*state);
    expect_valid(ext[1], what.c_str());
    expect_valid(ext[2], what.c_str());
  }
  // A parked call (listed twice) and hostile header values.
  add_call("p1", a201, a202, c_park, ext[3], "", "", ext[3]);
  expect_valid(ext[3], "parked");
  // The call id ends up in an attribute. A raw quote would close that attribute early, and a raw
  // ampersand or less-than sign would stop the document from being well-formed, so a valid result
  // shows that the values were escaped. The second row has to repeat the id unescaped as its
  // reference.
  add_call("q\"1&", "<sip:a&b<c@x.example>", "<sip:204@pbx.example>",
           c_alerting, ext[4]);
  add_call("q\"1&-b", "<sip:a&b<c@x.example>", "<sip:204@pbx.example>",
           c_alerting, ext[5], "q\"1&");
  expect_valid(ext[4], "hostile, caller");
  expect_valid(ext[5], "hostile, ringing");

  // A CO line ringing out ("on") and in ("pickup").
  int out = add_call("t1", "<sip:201@pbx.example>", "<sip:5551234@trunk>",
                     c_alerting, 0, "", "extcall");
  // The call has extension 0 and so belongs to no extension; this entry in the colines row ties it
  // to the line account.
  colines.set(line, col_call, str(out, 1), false, false);
  expect_valid(line_account, "line, out");
  // The same row turns from an outgoing into an incoming call by its type alone. The line still
  // points at it, so no second call is needed.
  calls.set(out, col_type, s("caller"), false, false);
  expect_valid(line_account, "line, in");

  // The agent group waiting and connected, the service flag, a hunt group.
  int waiting = add_call("a1", a201, "<sip:300@pbx.example>", c_connected, 0,
                         "", "acd", queue);
  // For the queue, waiting or connected is told by col_ivr_state, while col_state stays connected
  // through both checks.
  calls.set(waiting, col_ivr_state, s("waiting"), false, false);
  expect_valid(queue, "queue, waiting");
  calls.set(waiting, col_ivr_state, c_connected, false, false);
  expect_valid(queue, "queue, connected");
  // Answers true for whichever account is asked about. The fixture's TearDown puts the default
  // table back, so the hook does not reach other tests.
  provisioning_calls.service_flag_state = [](int) { return str::t; };
  expect_valid(flag, "flag on");
  add_call("h1", a201, "<sip:400@pbx.example>", c_connected, 0, "", "hunt",
           hunt);
  expect_valid(hunt, "hunt group");
}

TEST_F(DocumentSchemas, ListNotifiesKeepTheRules) {
  // The number 210 fits the 2* pattern set below, and the name holds an ampersand and angle
  // brackets, so a list that wrote the name unescaped would fail the check.
  int front = add_extension(dom, {"210"}, "Front", "Desk & <Co>");
  (void)front;
  set_ext(ext[1], col_buddies, "2*");
  // A character class: it takes in 202 and 203 but neither 204 nor 210.
  set_ext(ext[1], col_presence, "20[23]");
  // A full PIDF document with its own XML declaration is stored for 202 and none is set for 203,
  // so the presence list covers a watched account of each sort.
  set_ext(
      ext[2], col_pbody,
      "<?xml version=\"1.0\"?><presence "
      "xmlns=\"urn:ietf:params:xml:ns:pidf\" entity=\"sip:202@pbx.example\">"
      "<tuple id=\"t1\"><status><basic>open</basic></status></tuple>"
      "</presence>");
  add_call("c1", a202, "<sip:203@pbx.example>", c_connected, ext[2]);
  // The subscription row is created while the arguments are evaluated, so it exists before the
  // sender runs, and its number picks the registration to serve.
  send_dialog_list(ext[1], add_registration(ext[1], "dialog"));
  send_presence_list(ext[1], add_registration(ext[1], "presence"));
  ASSERT_EQ(sent_events().size(), 2u);
  for (const sent_event& e : sent_events()) {
    // In MIME a boundary with two hyphens after it closes the last part, so finding this shows
    // that the multipart body was finished. The checker is then given the type exactly as it was
    // sent.
    EXPECT_NE(e.body.find("--break--"), std::string::npos) << e.type;
    EXPECT_EQ(schema_faults(e.type, e.body), "") << e.type << "\n" << e.body;
  }
}

}  // namespace
