// Click-to-dial: the system first rings one number for the account and,
// once it answers, calls the other. ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// A caller-service call of the account ringing the first number with the
// second as the caller: "c2d" asks the answering party to press 1 first,
// "c2d2" (start_click_to_dial2) connects at once; 20 s to answer. A second
// number holding "@" is called and shown with its own domain. Returns
// the new call's Call-ID, also when the start failed and the call is gone.
str start_click_to_dial(int account, const str& first, const str& second,
                        const str& tapi_note);
str start_click_to_dial2(int account, const str& first, const str& second,
                         const str& tapi_note);
