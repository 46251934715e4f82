// Commands of the application that route the media of call legs.
#pragma once

#include "foundation/str.h"

// ---- application builders (any application thread; send_to_srv) ---------

// ConnectCalls: two CallID children, first then second (escaped): each leg
// hears the other and nothing else.
void send_connect_calls(const str& first, const str& second);
// ChangeRTPDest: CallID and one Add (also when empty): the leg named by add
// starts receiving the audio of call_id.
void send_change_rtp_dest(const str& call_id, const str& add);
// SetListener: CallID, then Add and Sub, each only when not empty: add
// starts and sub stops listening to call_id.
void send_set_listener(const str& call_id, const str& add, const str& sub);
// PlayConferenceAnnoucement (spelled so): Conference as given, then Name,
// the files after audio_file_path of the member leg call_id (which only
// chooses the language of "$a" words). Reads the calls and domains tables:
// ctrl_run_mutex held.
void send_play_conference_announcement(const str& call_id,
                                       const str& conference, const str& files);
