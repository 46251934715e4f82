#include "sip/methods.h"

// Built before every global of default priority, like the shared constants,
// so other globals may be made from them.
#define CONSTANT __attribute__((init_priority(200))) const str

CONSTANT m_invite("INVITE");
CONSTANT m_ack("ACK");
CONSTANT m_cancel("CANCEL");
CONSTANT m_bye("BYE");
CONSTANT m_prack("PRACK");
CONSTANT m_update("UPDATE");
CONSTANT m_refer("REFER");
CONSTANT m_info("INFO");
CONSTANT m_message("MESSAGE");
CONSTANT m_publish("PUBLISH");
CONSTANT m_subscribe("SUBSCRIBE");
CONSTANT m_notify("NOTIFY");
CONSTANT m_register("REGISTER");
CONSTANT m_options("OPTIONS");
CONSTANT m_discover("DISCOVER");
CONSTANT m_log("LOG");
CONSTANT m_ping("PING");

CONSTANT c_bad_request("Bad Request");
