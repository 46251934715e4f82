// The dialog-info XML of busy lamps: dialog elements of records and the
// full-state document around them. Every value from a call's headers is
// XML-escaped. Pure text building.
#pragma once

#include "foundation/str.h"
#include "provisioning/dialog_records.h"

// The dialog element of the record by its lamp ("on" confirmed, "hold" and
// "park" confirmed without rendering, "pickup" early); empty for "off" and
// the empty lamp. Ends with CR LF for an early dialog only.
str dialog_record_xml(const dialog_record& record);

// A confirmed dialog element: id (the dialog id, else the call id, else
// "dummy"), call-id and direction when not empty, then local and remote
// in that order (local the To for "recipient", else the From); the targets
// carry sip.rendering "no" for the call states "onhold" and "park".
str dialog_element_xml(const str& call_state, const str& dialog_id,
                       const str& call_id, const str& direction,
                       const str& from, const str& to);

// identity and target of the URI of the address, escaped.
str dialog_party_xml(const str& address, bool no_rendering);

// The whole document: XML declaration, dialog-info of the version, state
// "full" and the entity (escaped), the dialog text, the end tag and CR LF.
str dialog_info_document(int version, const str& entity,
                         const str& dialog_text);

// The value escaped and between double quotes, for an attribute.
str xml_attribute_value(const str& value);
