// Mailbox and feature-event notifications of accounts: message-waiting
// summaries, feature (forwarding, do-not-disturb) events to phones, and the
// index of SMS numbers.
//
// Stand-in until the mailbox subsystem exists: nothing is sent. Control side
// only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The application/simple-message-summary body of the account.
str message_summary_body(int32_t account);
// Registration 0 means every subscription of the account to the package.
void notify_user_event(int32_t account, int32_t registration, const str& event_package,
                       const str& content_type, const str& body);
void publish_mailbox_state(int32_t account, int32_t registration);
void send_feature_event(int32_t account, bool dnd, bool forward_immediate, bool forward_busy,
                        bool forward_no_answer, int32_t registration);
void rebuild_sani_index();
