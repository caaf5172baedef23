// STUN packets (RFC 5389, and the RFC 3489 framing without the magic cookie):
// binding requests and responses on the SIP ports, ICE connectivity checks
// of the media loop and trunk keep-alives.
//
// A stun_message holds the message type, the transaction ID and one raw
// value per known attribute. encode writes the packet, with
// MESSAGE-INTEGRITY (HMAC-SHA1) and FINGERPRINT (CRC-32) when asked; parse
// fills the values from received bytes; the checks verify integrity and
// fingerprint of a parsed packet.
//
// ICE keys are never interchangeable: a received request is checked with
// the local ICE password and a received response with the remote one
// (check_ice_integrity picks by the message class); what we send is keyed
// the same way round, requests with the remote password and responses with
// the local one.
//
// Ownership and threads: an object is owned by its caller and keeps no
// state between calls; both halves of the process use the class on their
// own threads.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// The attribute values a message can hold, one per known attribute type.
enum stun_slot : int {
  stun_mapped_address,
  stun_xor_mapped_address,
  stun_response_address,
  stun_change_request,
  stun_source_address,
  stun_changed_address,
  stun_username,
  stun_password,
  stun_message_integrity,
  stun_error_code,
  stun_unknown_attributes,
  stun_reflected_from,
  stun_type_000c,
  stun_type_000d,
  stun_type_000e,
  stun_type_000f,
  stun_type_0010,
  stun_type_0011,
  stun_type_0012,
  stun_type_0013,
  stun_realm,
  stun_nonce,
  stun_priority,
  stun_use_candidate,
  stun_ice_controlled,
  stun_ice_controlling,
  stun_fingerprint,
  stun_slot_count,
};

// One row per slot: its attribute type on the wire.
struct stun_attribute_row {
  stun_slot slot;
  uint16_t type;
  const char* name;
};
extern const stun_attribute_row stun_attribute_table[stun_slot_count];

constexpr uint16_t stun_binding_request = 0x0001;
constexpr uint16_t stun_binding_response = 0x0101;

class stun_message {
 public:
  stun_message() = default;  // for parse
  // A message to send; an empty transaction ID is replaced by 12 (cookie)
  // or 16 (old framing) random characters of 0-9 and a-z.
  stun_message(uint32_t type, const str& transaction_id, bool cookie);

  // Fills the message from received bytes. False, with one log line, when
  // the header, the length field or an attribute does not fit the bytes;
  // the attributes read before the fault are kept.
  bool parse(const str& received, bool cookie);

  void set_key(const str& new_key) { key = new_key; }
  void add_fingerprint() { fingerprint = true; }
  // Writes packet and returns a copy of it.
  str encode();

  // Checks of a parsed message.
  bool check_integrity(const str& integrity_key) const;
  bool check_fingerprint() const;
  // The integrity check of an ICE connectivity check: a request with the
  // local password only, a response (success or error) with the remote
  // password only; an indication fails.
  bool check_ice_integrity(const str& local_password, const str& remote_password) const;

  str& attribute(stun_slot slot) { return slots[slot]; }
  const str& attribute(stun_slot slot) const { return slots[slot]; }

  str packet;             // received bytes after parse, written bytes after encode
  str key;                // MESSAGE-INTEGRITY key (an ICE password); empty: none
  bool fingerprint = false;  // encode appends FINGERPRINT
  uint32_t type = 0;      // only the low 16 bits go on the wire
  str transaction_id;     // 12 bytes with the cookie, 16 in the old framing
  bool cookie = true;     // RFC 5389 framing with the magic cookie
  str slots[stun_slot_count];  // raw attribute values, empty when absent
  str unknown_types;      // 2 bytes each, big-endian: received types below 0x8000 without a slot

 private:
  int32_t header_size() const { return cookie ? 20 : 4 + transaction_id.length(); }
  void append_attribute(uint16_t attribute_type, const str& value);
  void set_length_field(int32_t length);
};

// The first 16 bits of a packet, big-endian; 0 for fewer than 2 bytes.
uint32_t stun_message_type(const str& packet);
// True when the packet has at least 8 bytes and bytes 4 to 7 are the magic cookie.
bool stun_has_cookie(const str& packet);
// An address value: a zero byte, the family (1: 4-byte IPv4, 2: 16-byte
// IPv6), the port big-endian, the address bytes.
str stun_address(int family, const str& address, uint16_t port);
// The 4 bytes of value, most significant first.
str u32_be_bytes(uint32_t value);
