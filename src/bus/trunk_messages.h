// Trunk commands of the application to the server core.
#pragma once

#include "foundation/str.h"

// Posts SetupTrunk with the trunk's settings (elements Name, TrunkName,
// DisplayName, Account, Registrar, Username, Password, OutboundProxy,
// Keepalive, RfcRtp, AnalogTrunk, DTMF, UseUUID, Ring180, RequestTimeout,
// Domains, UUID, ProxyRequire, Expires, IcidValue, Direction, DID,
// CountryCode, AreaCode from the arguments in this order).
void send_setup_trunk(const str& row, const str& name, const str& display_name,
                      const str& account, const str& registrar,
                      const str& user_name, const str& password,
                      const str& outbound_proxy, const str& keepalive,
                      const str& rfc_rtp, const str& analog, const str& dtmf,
                      const str& use_uuid, const str& ring180,
                      const str& request_timeout, const str& domain_names,
                      const str& uuid, const str& proxy_require,
                      const str& expires, const str& icid, const str& direction,
                      const str& did_list, const str& country_code,
                      const str& area_code);

// Core handlers of the trunk commands: each takes the raw content of its
// message element and runs on the SIP work-queue thread under srv_run_mutex.
void soap_setup_trunk(const str& content);
void soap_delete_trunk(const str& content);
void soap_reregister_trunk(const str& content);
