#include "mail/notification_standin.h"

void (*system_notification_observer)(const system_notification& notification) = nullptr;

void send_system_notification(int domain, int setting, const str& subject, const str& text,
                              const str& extra) {
  if (system_notification_observer)
    system_notification_observer(system_notification{domain, setting, subject, text, extra});
}

void (*domain_notification_observer)(const system_notification& notification) = nullptr;

void send_domain_notification_email(int domain, const str& subject, const str& text, const str& extra) {
  if (domain_notification_observer)
    domain_notification_observer(system_notification{domain, -1, subject, text, extra});
}
