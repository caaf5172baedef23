#include "pbx/mac_registrations.h"

#include "bus/post_in_dialog.h"
#include "foundation/clock.h"
#include "foundation/profiler.h"
#include "scripting/account_scripts_standin.h"

std::map<str, mac_registration> mac_registrations;

void arm_mac_registration_expiry(mac_registration& entry, const str& mac, uint32_t seconds) {
  const int s = seconds > INT32_MAX ? INT32_MAX : static_cast<int>(seconds);
  entry.expiry.callback(ctrl_timer_queue, seconds_to_ns(s),
                        callback_argument(mac_registration_expired, mac));
}

void mac_registration_expired(const str& mac) {
  profiling_scope scope(str("Device registration expired"));
  // The timer that runs this belongs to the entry; erasing destroys it, which
  // the timer queue allows from inside its own callback. The key is copied
  // first since mac may be a bound argument of that very timer.
  const str key = mac;
  mac_registrations.erase(key);
}

void send_check_sync(const mac_registration& entry) {
  post_send_notify(entry.call_id, jsCheckSync(entry.user_agent, false), str(), str());
}

bool check_sync_device(const str& mac) {
  auto it = mac_registrations.find(mac);
  if (it == mac_registrations.end()) return false;
  send_check_sync(it->second);
  return true;
}

bool is_provisional_device(const str& mac) { return mac_registrations.count(mac) != 0; }
