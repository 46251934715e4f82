// The listening ports of the process.
#pragma once

// Closes and opens again the HTTP and HTTPS listening ports and the SIP UDP
// ports with the port numbers of the current settings.
void reopen_listening_ports();
