// Conferences: scheduled invitations, expiry and status.
//
// Callback thread, ctrl_run_mutex held.
#pragma once

// One pass over the conferences.
void update_conference_status();
