// STUN packets on arbitrary bytes, in both framings: parsing and the checks
// never crash; whatever parses is written again with a key and a
// fingerprint, and that packet parses back to the same type, transaction ID
// and attribute values and passes both checks.
#include <cstdint>
#include <cstdlib>

#include "foundation/str.h"
#include "server/sip/stun_message.h"

namespace {

bool not_written(int slot) {
  return slot == stun_message_integrity || slot == stun_fingerprint || slot == stun_priority ||
         slot == stun_ice_controlling;
}

void round_trip(const stun_message& in, bool cookie) {
  stun_message out(in.type, in.transaction_id, cookie);
  for (int slot = 0; slot < stun_slot_count; ++slot)
    if (!not_written(slot)) out.slots[slot] = in.slots[slot];
  out.set_key(str("fuzz key"));
  out.add_fingerprint();
  stun_message back;
  if (!back.parse(out.encode(), cookie)) abort();
  if (back.type != in.type || !(back.transaction_id == in.transaction_id)) abort();
  for (int slot = 0; slot < stun_slot_count; ++slot)
    if (!not_written(slot) && !(back.slots[slot] == in.slots[slot])) abort();
  if (!back.check_integrity(str("fuzz key")) || !back.check_fingerprint()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const str packet(data, static_cast<int32_t>(size));
  for (bool cookie : {true, false}) {
    stun_message m;
    const bool parsed = m.parse(packet, cookie);
    m.check_integrity(str("key"));
    m.check_fingerprint();
    m.check_ice_integrity(str("local"), str("remote"));
    stun_has_cookie(packet);
    stun_message_type(packet);
    if (parsed) {
      if (m.transaction_id.length() != (cookie ? 12 : 16)) abort();
      round_trip(m, cookie);
    }
  }
  return 0;
}
