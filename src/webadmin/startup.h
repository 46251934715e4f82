// Steps of the administration's configuration that the start-up runs.
#pragma once

// Re-derives the domain's stored numbers; refresh false at start-up. Caller
// holds ctrl_run_mutex.
void renormalise_domain_numbers(int domain, bool refresh);

// Installs the change callback of the trunks table, which hands each trunk to
// the server core. Once, after the worker threads have started; takes and
// releases ctrl_run_mutex itself.
void start_trunks();
