#include "mail/notification_standin.h"

void send_system_notification(int, int, const str&, const str&, const str&) {}
