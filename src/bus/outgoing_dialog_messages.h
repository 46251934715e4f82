// Commands of the application that start and shape outgoing call legs.
#pragma once

#include "foundation/str.h"

// ---- application builders (any application thread; each ends with
// send_to_srv and returns nothing) ------------------------------------------

// StartDialog, full form: the core places a new leg under the key (Call-ID,
// "#", tag: the INVITE's Call-ID and From tag) and sends its INVITE to the
// URI. Children in this order: CallID, AlertInfo, URI, From, To (always),
// Identity (when not empty), CLIP "true" (when hide), PrivacyStyle (when
// not empty), OutboundProxy (always), Trunk, Registration, OtherSide (when
// not empty), Secure "true" (when secure), Username, Password, Diversion,
// Picture (when not empty), AcceptRedirect "true" (when set), AnalyseDTMF
// (always), Codec (when not empty), CodecLock (always). Texts escaped.
void send_start_dialog(const str& call_id, const str& uri, const str& from,
                       const str& to, const str& outbound_proxy,
                       const str& alert_info, const str& identity, bool hide,
                       const str& privacy_style, const str& diversion,
                       const str& trunk, const str& registration,
                       const str& other_side, bool secure, const str& username,
                       const str& password, const str& picture,
                       bool accept_redirect, const str& codecs, bool codec_lock,
                       bool dtmf);
// StartDialog, short form: a media-only leg sending RTP to the destination
// "ip:HOST:PORT:PAYLOAD" (an IPv6 host in brackets). CallID and
// MediaDestination, both escaped.
void send_start_media(const str& call_id, const str& media_destination);
// SetCodecs: CallID, Codec (when not empty), CodecLock.
void send_set_codecs(const str& call_id, const str& codecs, bool codec_lock);
// SetDialogCID: CallID, From, To, Only; all always written.
void send_set_dialog_cid(const str& call_id, const str& from, const str& to,
                         bool only);
