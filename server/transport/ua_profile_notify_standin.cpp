#include "server/transport/ua_profile_notify_standin.h"

void (*ua_profile_notify_observer)(const str& mac, const str& url, bool to_contact) = nullptr;

void ua_profile_notify(const str& mac, const str& url, bool to_contact) {
  if (ua_profile_notify_observer) ua_profile_notify_observer(mac, url, to_contact);
}
