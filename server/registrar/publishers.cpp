#include "server/registrar/publishers.h"

#include "foundation/clock.h"
#include "foundation/str_util.h"
#include "server/transport/send_path.h"

std::map<str, publisher> publishers;

namespace {

void publisher_expired(const str& key_argument) {
  // The argument lives in the entry's own timer, which goes with it.
  const str key = key_argument;
  publishers.erase(key);
}

// Accepts the stored request for as long as it asked, or the default when
// it named no time: an entry that never expires would hold its request and
// nonces for the life of the process.
void publisher_accept(publisher& entry, const sip_message& request) {
  if (request.expires.empty())
    entry.arm_expiry(publisher_default_expiry);
  else
    entry.arm_expiry(request.expires.is_number() ? request.expires.to_int() : 0);
  sip_message response(200, str("Ok"), request);
  response.add_header(str("SIP-ETag"), entry.entity_tag);
  response.expires = str::str_int(entry.expiry.is_armed() ? entry.expiry.seconds_left() : 0);
  send_packet(response);
}

}  // namespace

void publisher::arm_expiry(int32_t seconds) {
  static const bool named = (set_callback_name(publisher_expired, "publisher_expired"), true);
  (void)named;
  expiry.callback(sip_timer_queue, seconds_to_ns(seconds < 0 ? 0 : seconds), callback_argument(publisher_expired, key));
}

str publisher_key(const sip_message& request) {
  name_addr to = request.to;
  uri& target = to.get_uri();
  return target.user_or_number() + str("@") + target.get_host();
}

str publisher_store(const sip_message& request) {
  const str key = publisher_key(request);
  publisher& entry = publishers[key];
  entry.key = key;
  entry.entity_tag = random_id(16);
  entry.request = request;
  return key;
}

void publisher_set_password(const str& key, const str& user, const str& password) {
  auto found = publishers.find(key);
  // Nothing waits without a stored request: an entry made here would only
  // hold memory that nothing ever frees.
  if (found == publishers.end() || found->second.request.is_empty()) return;
  publisher& entry = found->second;
  entry.user = user;
  entry.password = password;
  if (check_publisher_request(entry, entry.request)) return;
  publisher_accept(entry, entry.request);
}

int32_t publishers_count() { return static_cast<int32_t>(publishers.size()); }
