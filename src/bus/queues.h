// The two queues of the bus, their posts and their drain jobs.
//
// srv_queue carries commands from the application to the server core; its
// drain job pbxsrv_soap runs on sip_thread_queue under srv_run_mutex.
// ctrl_queue carries messages from the core to the application; its drain
// job deravud_soap runs on http_thread_queue under ctrl_run_mutex.
//
// A post appends under the queue's mutex, releases it and only then sets the
// queue's drain timeout with delay 0: a burst of posts before the job starts
// moves one timer entry and costs one run; a post during a run schedules
// one more run. Every text is dispatched exactly once, in posting order. A
// queue mutex is held only to append or pop one text, never while a message
// is dispatched, so any thread may post and a handler may post to either
// queue. No code takes a big lock while holding a queue mutex.
#pragma once

#include <deque>

#include "bus/start_pacing.h"
#include "foundation/mutex.h"
#include "foundation/str.h"
#include "foundation/timeout.h"

// Message texts waiting for the core, oldest first; unbounded. Guarded by
// srv_queue_mutex (a mutex without a name).
extern std::deque<str> srv_queue;
extern mutex srv_queue_mutex;
// Carries pbxsrv_soap on sip_thread_queue.
extern timeout srv_queue_timeout;

// Message texts waiting for the application; guarded by ctrl_queue_mutex.
extern std::deque<str> ctrl_queue;
extern mutex ctrl_queue_mutex;
// Carries deravud_soap on http_thread_queue.
extern timeout ctrl_queue_timeout;

// Texts held back by the StartDialog spacing (bus/start_pacing.h), and the
// timer that runs pbxsrv_soap again when the first of them is due. Used by
// pbxsrv_soap under srv_run_mutex.
extern start_pacer srv_pacer;
extern timeout srv_pacing_timeout;

// Application builders end here: wraps the element with soap_envelope and
// posts the text with post_to_pbxsrv. Any application thread.
void send_to_srv(const str& element);
// Core builders end here: wraps the element with soap_core_envelope and
// posts the text with post_to_deravud. Any core thread.
void send_to_ctrl(const str& element);

// Appends the text to srv_queue and sets srv_queue_timeout to run
// pbxsrv_soap on sip_thread_queue now. Never fails, never waits for the
// core. Takes no big lock.
void post_to_pbxsrv(const str& text);
// The same with ctrl_queue, deravud_soap and http_thread_queue.
void post_to_deravud(const str& text);

// Drain job of srv_queue, run by the SIP work-queue thread holding
// srv_run_mutex: first dispatches the held texts that are due, then pops one
// text at a time and hands it to srv_pacer (dispatched with
// srv_soap_dispatch or held), releasing and retaking srv_run_mutex between
// texts. Never sleeps: while texts are held, srv_pacing_timeout runs the
// drain again at the first due time.
void pbxsrv_soap();
// Drain job of ctrl_queue, run by the application event thread holding
// ctrl_run_mutex for the whole run: pops one text at a time and dispatches
// it with ctrl_soap_dispatch.
void deravud_soap();

// Texts waiting in each queue, counted under its mutex (object report).
int srv_queue_size();
int ctrl_queue_size();
