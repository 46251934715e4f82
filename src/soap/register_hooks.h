// The SOAP API's part of the start-up wiring: the TAPI entries of call
// control's record table and the web server's SOAP requests.
#pragma once

// Fills the TAPI entries of call_records (fill_tapi_entries) and the SOAP
// request of web_hooks (web). Once at start-up, from set_hooks, before the
// threads run.
void register_soap();
