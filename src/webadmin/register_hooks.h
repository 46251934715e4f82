// The administration's part of the start-up wiring: its form actions,
// AJAX replies, list generators and form loaders in the web server's
// tables, its bus routes, and the table texts of the queues.
#pragma once

// Fills web_hooks, ssi_hooks and ssi_lists (web) with the administration's
// functions, its routes of ctrl_soap_routes (bus: the SIP messages and the
// trunk status) and the table rows and address display of acd_hooks
// (features). Once at start-up, from set_hooks, before the threads run.
void register_webadmin();
