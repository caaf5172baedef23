// Start-up upgrades of stored recordings, call records and phones.
//
// check_recording_timestamps dates call recordings and call records that
// still lack their local day and copies the caller and callee of the call
// index into each dated recording; load_buttons replaces unreadable phone
// passwords and hands every phone and button template to the in-memory maps
// of registrations, presence and phone buttons (which own that state).
//
// Both run once per start on the main thread, before the other threads
// exist; they keep no state and no marker of their own.
#pragma once

void check_recording_timestamps();
void load_buttons();
