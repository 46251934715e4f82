/*
 * Fetches a document over HTTP and passes config_load_response as reply handler.
 */
#include "webadmin/default_domain.h"

#include "config/config_import.h"
#include "records/http_client.h"

void create_default_domain(const str& address) {
  http_get(str(), address, config_load_response);
}
