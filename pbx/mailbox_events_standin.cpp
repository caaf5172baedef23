#include "pbx/mailbox_events_standin.h"

str message_summary_body(int32_t /*account*/) { return str("Messages-Waiting: no\r\n"); }

void notify_user_event(int32_t, int32_t, const str&, const str&, const str&) {}

void publish_mailbox_state(int32_t, int32_t) {}

void send_feature_event(int32_t, bool, bool, bool, bool, int32_t) {}

void rebuild_sani_index() {}
