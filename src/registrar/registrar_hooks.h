// What the registrar gives the SIP dispatch: start-up fills the registrar's
// and the trunks' entries of dispatch_hooks with these.
#pragma once

struct dispatch_hook_table;

// Sets the registration, binding, TAPI and trunk digest entries of the
// table.
void registrar_fill_dispatch_hooks(dispatch_hook_table& table);

// Points the transport's trunk reports at the trunks: the trusted addresses
// of a DISCOVER (transaction_hooks) and the STUN answers of the SIP UDP
// ports (sip_port_stun_hook). Start-up, before the SIP threads run.
void registrar_set_transport_hooks();
