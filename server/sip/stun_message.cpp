#include "server/sip/stun_message.h"

#include "crypto/crc32.h"
#include "crypto/hmac.h"
#include "foundation/encoding.h"
#include "foundation/log.h"
#include "foundation/str_util.h"

const stun_attribute_row stun_attribute_table[stun_slot_count] = {
    {stun_mapped_address, 0x0001, "MAPPED-ADDRESS"},
    {stun_xor_mapped_address, 0x0020, "XOR-MAPPED-ADDRESS"},
    {stun_response_address, 0x0002, "RESPONSE-ADDRESS"},
    {stun_change_request, 0x0003, "CHANGE-REQUEST"},
    {stun_source_address, 0x0004, "SOURCE-ADDRESS"},
    {stun_changed_address, 0x0005, "CHANGED-ADDRESS"},
    {stun_username, 0x0006, "USERNAME"},
    {stun_password, 0x0007, "PASSWORD"},
    {stun_message_integrity, 0x0008, "MESSAGE-INTEGRITY"},
    {stun_error_code, 0x0009, "ERROR-CODE"},
    {stun_unknown_attributes, 0x000A, "UNKNOWN-ATTRIBUTES"},
    {stun_reflected_from, 0x000B, "REFLECTED-FROM"},
    {stun_type_000c, 0x000C, "0x000C"},
    {stun_type_000d, 0x000D, "0x000D"},
    {stun_type_000e, 0x000E, "0x000E"},
    {stun_type_000f, 0x000F, "0x000F"},
    {stun_type_0010, 0x0010, "0x0010"},
    {stun_type_0011, 0x0011, "0x0011"},
    {stun_type_0012, 0x0012, "0x0012"},
    {stun_type_0013, 0x0013, "0x0013"},
    {stun_realm, 0x0014, "REALM"},
    {stun_nonce, 0x0015, "NONCE"},
    {stun_priority, 0x0024, "PRIORITY"},
    {stun_use_candidate, 0x0025, "USE-CANDIDATE"},
    {stun_ice_controlled, 0x8029, "ICE-CONTROLLED"},
    {stun_ice_controlling, 0x802A, "ICE-CONTROLLING"},
    {stun_fingerprint, 0x8028, "FINGERPRINT"},
};

namespace {

constexpr uint32_t magic_cookie = 0x2112A442;
constexpr uint32_t fingerprint_xor = 0x5354554E;
constexpr uint16_t integrity_type = 0x0008;
constexpr uint16_t fingerprint_type = 0x8028;
constexpr int32_t integrity_size = 24;    // attribute header and 20-byte HMAC-SHA1
constexpr int32_t fingerprint_size = 8;   // attribute header and 4-byte CRC

// The order encode writes the values in. MESSAGE-INTEGRITY and FINGERPRINT
// are computed, never copied; PRIORITY and ICE-CONTROLLING are not sent;
// USE-CANDIDATE goes last and empty.
constexpr stun_slot write_order[] = {
    stun_type_000f,      stun_mapped_address, stun_xor_mapped_address, stun_response_address,
    stun_change_request, stun_source_address, stun_changed_address,    stun_username,
    stun_password,       stun_error_code,     stun_unknown_attributes, stun_reflected_from,
    stun_type_000c,      stun_type_000d,      stun_type_000e,          stun_type_0010,
    stun_type_0011,      stun_type_0012,      stun_type_0013,          stun_realm,
    stun_nonce,          stun_ice_controlled,
};

uint32_t u16_at(const str& bytes, int32_t at) {
  return static_cast<uint32_t>(bytes.at(at)) << 8 | bytes.at(at + 1);
}

int slot_of(uint32_t attribute_type) {
  for (const stun_attribute_row& row : stun_attribute_table)
    if (row.type == attribute_type) return row.slot;
  return -1;
}

void log_parse_fault(const char* text) {
  if (should_log(log_cat_sip, 4)) log_add_message_global(log_cat_sip, 4, 0, str(text), str());
}

str with_length_field(const str& bytes, int32_t length) {
  str copy = bytes;
  copy.set_at(2, static_cast<char>(length >> 8 & 0xFF));
  copy.set_at(3, static_cast<char>(length & 0xFF));
  return copy;
}

str fingerprint_value(const str& covered) { return u32_be_bytes(crc32(covered) ^ fingerprint_xor); }

}  // namespace

stun_message::stun_message(uint32_t message_type, const str& id, bool with_cookie)
    : type(message_type), transaction_id(id), cookie(with_cookie) {
  if (transaction_id.empty()) transaction_id = random_id(cookie ? 12 : 16);
}

bool stun_message::parse(const str& received, bool with_cookie) {
  *this = stun_message();
  packet = received;
  cookie = with_cookie;
  const int32_t size = packet.length();
  const int32_t id_start = cookie ? 8 : 4;
  if (size < 4) {
    log_parse_fault("STUN: packet shorter than its header");
    return false;
  }
  type = u16_at(packet, 0);
  const int32_t id_length = size - static_cast<int32_t>(u16_at(packet, 2)) - id_start;
  // Only these transaction ID sizes make the length field agree with the
  // bytes; anything else is a truncated or padded datagram.
  if (id_length != (cookie ? 12 : 16)) {
    log_parse_fault("STUN: length field does not match the packet size");
    return false;
  }
  transaction_id = packet.substr(id_start, id_length);
  for (int32_t at = id_start + id_length; at < size;) {
    if (size - at < 4) {
      log_parse_fault("STUN: attribute header cut short");
      return false;
    }
    const uint32_t attribute_type = u16_at(packet, at);
    const int32_t n = static_cast<int32_t>(u16_at(packet, at + 2));
    if (n > size - at - 4) {
      log_parse_fault("STUN: attribute value runs past the packet");
      return false;
    }
    const int slot = slot_of(attribute_type);
    if (slot == stun_use_candidate) {
      slots[slot] = "use-candidate";
    } else if (slot >= 0) {
      slots[slot] = packet.substr(at + 4, n);
    } else {
      if (should_log(log_cat_sip, 8))
        log_add_message_global(log_cat_sip, 8, 0,
                               str::format("STUN: Unknown message attribute type %d",
                                           fmt_int(static_cast<int>(attribute_type))),
                               str());
      if (attribute_type < 0x8000) unknown_types += uint_to_bytes_be(attribute_type, 2);
    }
    // The padding of the last attribute may be missing; the loop ends anyway.
    at += 4 + (n + 3) / 4 * 4;
  }
  return true;
}

void stun_message::append_attribute(uint16_t attribute_type, const str& value) {
  packet += uint_to_bytes_be(attribute_type, 2);
  packet += uint_to_bytes_be(static_cast<uint32_t>(value.length()), 2);
  packet += value;
  const int32_t padding = (4 - value.length() % 4) % 4;
  if (padding) packet += str::str_repeat('\0', padding);
}

void stun_message::set_length_field(int32_t length) { packet = with_length_field(packet, length); }

str stun_message::encode() {
  packet = uint_to_bytes_be(type & 0xFFFF, 2);
  packet += uint_to_bytes_be(0, 2);
  if (cookie) packet += u32_be_bytes(magic_cookie);
  packet += transaction_id;
  for (stun_slot slot : write_order)
    if (!slots[slot].empty()) append_attribute(stun_attribute_table[slot].type, slots[slot]);
  if (!slots[stun_use_candidate].empty())
    append_attribute(stun_attribute_table[stun_use_candidate].type, str());
  const int32_t header = header_size();
  if (!key.empty()) {
    set_length_field(packet.length() - header + integrity_size);
    append_attribute(integrity_type, hmac_sha1(key, packet));
  } else {
    set_length_field(packet.length() - header);
  }
  if (fingerprint) {
    set_length_field(packet.length() - 20 + fingerprint_size);
    append_attribute(fingerprint_type, fingerprint_value(packet));
  }
  return packet;
}

bool stun_message::check_fingerprint() const {
  const int32_t at = packet.length() - fingerprint_size;
  if (at < 20 || u16_at(packet, at) != fingerprint_type || u16_at(packet, at + 2) != 4)
    return false;
  return fingerprint_value(packet.left(at)) == slots[stun_fingerprint];
}

bool stun_message::check_integrity(const str& integrity_key) const {
  const int32_t trailer = slots[stun_fingerprint].empty() ? 0 : fingerprint_size;
  const int32_t at = packet.length() - trailer - integrity_size;
  if (at < 20 || u16_at(packet, at) != integrity_type || u16_at(packet, at + 2) != 20)
    return false;
  const str covered = with_length_field(packet.left(at), packet.length() - 20 - trailer);
  return hmac_sha1(integrity_key, covered) == slots[stun_message_integrity];
}

bool stun_message::check_ice_integrity(const str& local_password,
                                       const str& remote_password) const {
  // The class is bits 4 and 8 of the type: 00 request, 01 indication,
  // 10 success response, 11 error response.
  const uint32_t message_class = (type >> 4 & 1) | (type >> 7 & 2);
  if (message_class == 0) return check_integrity(local_password);
  if (message_class >= 2) return check_integrity(remote_password);
  return false;
}

uint32_t stun_message_type(const str& packet) {
  return packet.length() < 2 ? 0 : u16_at(packet, 0);
}

bool stun_has_cookie(const str& packet) {
  return packet.length() >= 8 && bytes_to_uint_be(packet.substr(4, 4)) == magic_cookie;
}

str stun_address(int family, const str& address, uint16_t port) {
  str value = str::str_chars2('\0', static_cast<char>(family));
  value += uint_to_bytes_be(port, 2);
  value += address;
  return value;
}

str u32_be_bytes(uint32_t value) { return uint_to_bytes_be(value, 4); }
