// Builders of the dialog policy messages, both halves.
#include "bus/dialog_policy_messages.h"
#include "bus/envelope.h"
#include "bus/queues.h"
#include "foundation/xml.h"

namespace {

void child(str& out, const char* name, const str& value) {
  out += "<";
  out += name;
  out += ">";
  out += value;
  out += "</";
  out += name;
  out += ">";
}

}  // namespace

void soap_get_dialog_policy(const str& call_id, const str& transport,
                            const str& from, const str& to, const str& trunk) {
  str e("<qmx:GetDialogPolicy>");
  child(e, "Call-ID", xml_escape(call_id));
  child(e, "From", xml_escape(from));
  child(e, "To", xml_escape(to));
  child(e, "Transport", transport);
  child(e, "Trunk", trunk);
  e += "</qmx:GetDialogPolicy>";
  send_to_ctrl(e);
}

void send_set_dialog_policy(bool found, bool trunk, const str& call_id,
                            const str& trusted, const str& realm,
                            const str& user_name, const str& password,
                            const str& challenge_refresh) {
  str e("<qmx:SetDialogPolicy>");
  child(e, "CallID", xml_escape(call_id));
  child(e, "Found", bool_text(found));
  if (found) {
    child(e, "Trusted", xml_escape(trusted));
    child(e, "Realm", xml_escape(realm));
    child(e, "Username", xml_escape(user_name));
    child(e, "Password", xml_escape(password));
    child(e, "ChallengeRefresh", xml_escape(challenge_refresh));
    child(e, "Trunk", bool_text(trunk));
  }
  e += "</qmx:SetDialogPolicy>";
  send_to_srv(e);
}

void send_set_dialog_credentials(const str& call_id, const str& user_name,
                                 const str& password) {
  str e("<qmx:SetDialogCredentials>");
  child(e, "CallID", xml_escape(call_id));
  child(e, "Username", xml_escape(user_name));
  child(e, "Password", xml_escape(password));
  e += "</qmx:SetDialogCredentials>";
  send_to_srv(e);
}
