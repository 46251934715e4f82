// The feature services' part of the start-up wiring: their entries in call
// control's tables and their bus route.
#pragma once

// Fills the feature services' entries (fill_feature_entries: the call
// types, call_features and the ACDRoute route). Once at start-up, from
// set_hooks, before the threads run.
void register_features();
