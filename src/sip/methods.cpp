#include "sip/methods.h"

const str m_invite("INVITE");
const str m_ack("ACK");
const str m_cancel("CANCEL");
const str m_bye("BYE");
const str m_prack("PRACK");
const str m_update("UPDATE");
const str m_refer("REFER");
const str m_info("INFO");
const str m_message("MESSAGE");
const str m_publish("PUBLISH");
const str m_subscribe("SUBSCRIBE");
const str m_notify("NOTIFY");
const str m_register("REGISTER");
const str m_options("OPTIONS");
const str m_discover("DISCOVER");
const str m_log("LOG");
const str m_ping("PING");

const str c_bad_request("Bad Request");
