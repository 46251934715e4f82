// The texts of the outgoing INVITE that the application sets on a leg.
#include "media/sipleg/sip_leg.h"

void sip_leg::set_alert_info(const str& text) { alert_info = text; }

void sip_leg::set_diversion(const str& text) { diversion = text; }

void sip_leg::set_picture(const str& text) { picture = text; }

void sip_leg::set_related_call_id(const str& call_id) {
  related_call_id = call_id;
}
