// The SQL client thread: the call records sent to database servers. Callers
// queue statements with sql_enqueue and return at once; the thread delivers
// them, each server's in queue order, every statement once: a statement
// leaves the queue only when its transaction's COMMIT was answered, when
// the server refused it on its own merits (logged), or when its outcome is
// unknown without the delivery table (logged). Failures are retried after a
// back-off for as long as it takes (see records/sql_connection.h).
//
// sql_mutex guards sql_requests only and is held only around list
// operations; the thread never takes ctrl_run_mutex or srv_run_mutex.
#pragma once

#include <atomic>
#include <list>

#include "foundation/mutex.h"
#include "foundation/str.h"
#include "records/sql_connection.h"

// Statements queued and not yet taken by the thread, oldest first.
extern std::list<sql_request> sql_requests;
extern mutex sql_mutex;
// Signalled once per queued statement; wakes the idle thread.
extern semaphore sql_sema;

// The most statements that wait in all (queued, and held by the thread).
constexpr int sql_queue_limit = 100000;
// The longest statement: its COM_QUERY payload (the command byte and the
// statement) fits one packet.
constexpr int sql_max_statement = mysql_max_payload - 1;

// Queues one statement for the server at address (host ":" port, 3306 when
// no port is given); the tag is the caller's and not used. Any thread, no
// lock needed; never waits for the thread, the network or the disk. A
// statement too long for one packet is dropped with "SQL client: Statement
// for %s too long (%d bytes)"; one beyond sql_queue_limit with "SQL client:
// Queue full, statement for %s dropped" (at most one line a minute, with the
// count dropped since the last), both category 13, level 1.
void sql_enqueue(const str& tag, const str& address, const str& statement);

// Statements queued and not yet delivered, refused or given up (the one
// under way included). Any thread, no lock.
int sql_undelivered();

// For the stop: waits at most timeout_ms (without a lock) until every
// queued statement is decided; returns how many are still undelivered.
// When that is not 0 it logs "SQL client: %d statements not delivered at
// stop" (category 13, level 1): they are lost, the cdr table keeps them.
// The thread goes on running; the caller may then end the process.
int sql_flush(int timeout_ms);

// One turn of the thread: takes the new statements, waits at most
// max_wait_ms on every server's socket (a new statement ends the wait
// early) and moves every server on. The thread runs it in a loop; tests
// may run it on their own thread instead of starting sql_client_run.
void sql_client_turn(int max_wait_ms);

// Forgets every server, its connection and its statements (tests only;
// the thread must not run).
void sql_client_reset();

// Body of the SQL client thread: waits on sql_sema (at most 60 s) while
// nothing is to be done, runs sql_client_turn otherwise. Never returns.
void sql_client_run();
