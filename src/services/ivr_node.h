// The IVR node service object: built from a call's key for one event,
// writes ivr_state, ivr_files, ivr_var1 and ivr_var2 back when destroyed
// (when changed and the row is still set). ctrl_run_mutex held throughout.
#pragma once

#include "foundation/str.h"

// An announcement that ends sooner than this after its pass began is not
// played again.
constexpr int ivr_short_pass_ms = 1000;

class ivr_node {
 public:
  // Finds the calls row (logs "IVR Node: Cannot find call %s", category 3,
  // level 0, and leaves row 0 when there is none) and loads the node.
  explicit ivr_node(const str& key);
  ~ivr_node();
  ivr_node(const ivr_node&) = delete;
  ivr_node& operator=(const ivr_node&) = delete;

  // A call arrives: ends legs referencing it, clears its timer, tries the
  // initial matches (routing before any answer), else answers with the
  // announcement and arms the input timer.
  void start();
  // The current file has played: the next one plays; after the last the
  // announcement starts again and "E" is collected (not after a pass that
  // ended within ivr_short_pass_ms).
  void on_media_end();
  // A key ("E" and "T" for the pseudo-keys): collected and matched.
  void on_dtmf(const str& digit);
  // A dialog timer: "ivrto" collects its argument.
  void on_timeout(const str& name, const str& argument);

  // The first of the expressions with a non-empty result over text routes
  // the call (act without server); true then.
  bool initial_match(const str& text, const str& expressions);
  // Routes the output, ends the call (empty output), runs the action list
  // or asks the decision server (use_server and soap_uri).
  void act(const str& output, bool use_server);
  // Plays the next announcement file; false when the list is empty.
  bool play_next();
  void arm_input_timer();
  // Ends the call with 487 and sets row 0.
  void bye();

  // Whether the row's call is at this system's IVR node (type "ivrnode").
  bool at_node() const;
  // Whether the node's decision server is the address and path of a
  // completed request (url_split of its soap_uri).
  bool asks_at(const str& address, const str& path) const;

  str key;
  int row = 0;
  int account = 0;
  int config = 0;
  int domain = 0;
  str state;
  str keys;
  str files;
  str pass_start;

 private:
  // Routes the call on to the destination in the node's domain; keyed (the
  // node's own match over the caller's keys): a call from a trunk, or one
  // without an extension of the system as its caller, may reach only an
  // account or a mailbox of the system, else it ends with 403 and the log
  // line "IVR Node: Call %s from %s may not dial %s with its keys"
  // ("trunk <name>" or "a caller without account"; category 3, level 3).
  void route_to(const str& destination, bool keyed);
  bool keyed_destination_allowed(const str& target) const;
  void run_actions(const str& output, const str& list);
  str node_column(const str& column) const;
  // The deadline of a question to the decision server: the node's answer
  // timer, else web_client_exchange_deadline_ms.
  int answer_deadline_ms() const;
  void load_files();
  str loaded_state, loaded_keys, loaded_files, loaded_pass;
  bool handed_on = false;
};

// Completion of the decision server's request (a web_completion): routes
// or ends the asking call by the IVROutput reply. A call that is no longer
// at a node asking that address and path is left as it is.
void ivr_node_http_reply(const str& tag, const str& address, const str& path,
                         int status, const str& body, const str& content_type);

// Reads an IVROutput reply: the Call-ID (CallID or Call-ID) and the
// Destination, entities decoded; both empty without that structure.
void ivr_output_read(const str& body, str& call_id, str& destination);
