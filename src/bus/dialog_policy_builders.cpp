// Builders of the dialog policy messages, both halves.
#include "bus/dialog_policy_messages.h"
#include "bus/envelope.h"
#include "bus/message_writer.h"
#include "bus/queues.h"
#include "foundation/xml.h"

void soap_get_dialog_policy(const str& call_id, const str& transport,
                            const str& from, const str& to, const str& trunk) {
  str e("<qmx:GetDialogPolicy>");
  soap_child(e, "Call-ID", xml_escape(call_id));
  soap_child(e, "From", xml_escape(from));
  soap_child(e, "To", xml_escape(to));
  soap_child(e, "Transport", transport);
  soap_child(e, "Trunk", trunk);
  e += "</qmx:GetDialogPolicy>";
  send_to_ctrl(e);
}

void send_set_dialog_policy(bool found, bool trunk, const str& call_id,
                            const str& trusted, const str& realm,
                            const str& user_name, const str& password,
                            const str& challenge_refresh) {
  str e("<qmx:SetDialogPolicy>");
  soap_child(e, "CallID", xml_escape(call_id));
  soap_child(e, "Found", bool_text(found));
  if (found) {
    soap_child(e, "Trusted", xml_escape(trusted));
    soap_child(e, "Realm", xml_escape(realm));
    soap_child(e, "Username", xml_escape(user_name));
    soap_child(e, "Password", xml_escape(password));
    soap_child(e, "ChallengeRefresh", xml_escape(challenge_refresh));
    soap_child(e, "Trunk", bool_text(trunk));
  }
  e += "</qmx:SetDialogPolicy>";
  send_to_srv(e);
}

void send_set_dialog_credentials(const str& call_id, const str& user_name,
                                 const str& password) {
  str e("<qmx:SetDialogCredentials>");
  soap_child(e, "CallID", xml_escape(call_id));
  soap_child(e, "Username", xml_escape(user_name));
  soap_child(e, "Password", xml_escape(password));
  e += "</qmx:SetDialogCredentials>";
  send_to_srv(e);
}
