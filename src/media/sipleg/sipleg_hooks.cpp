#include "media/sipleg/sipleg_hooks.h"

namespace {
const ringtone_table no_ringtones;
}

const ringtone_table* leg_ringtones = &no_ringtones;
