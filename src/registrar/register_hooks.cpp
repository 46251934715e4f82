/*
 * Runs the registrar's three wiring steps, each storing function pointers that other modules call
 * through.
 */
#include "registrar/register_hooks.h"

#include "registrar/bus_handlers.h"
#include "registrar/registrar_hooks.h"
#include "transport/dispatch_hooks.h"

void register_registrar() {
  registrar_fill_dispatch_hooks(dispatch_hooks);
  registrar_set_transport_hooks();
  registrar_set_bus_handlers();
}
