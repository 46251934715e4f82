/*
 * Fills the function pointers through which call control and the web server reach this code.
 */
#include "soap/register_hooks.h"

#include "soap/soap_http.h"
#include "soap/tapi.h"
#include "web/web_hooks.h"

void register_soap() {
  fill_tapi_entries();
  web_hooks.soap_http_request = soap_http_request;
}
