// Stand-ins for transport functions that are not built yet.
#include "sip/sip_packet.h"
#include "transport/receive_path.h"

// Client transactions: until they exist no response is kept, so every
// response goes on to response dispatch.
bool message_repetition(sip_packet& response) { return false; }
