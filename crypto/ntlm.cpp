#include "crypto/ntlm.h"

#include "crypto/crc32.h"
#include "crypto/digest.h"
#include "crypto/hmac.h"
#include "crypto/rc4.h"
#include "foundation/encoding.h"
#include "foundation/str_util.h"

namespace {

const str signature("NTLMSSP\0", 8);
constexpr uint32_t sequence_number = 100;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t epoch_1601_seconds = 11644473600;

// Little-endian reads of the message; bytes beyond its end read as zero.
uint32_t read_u16_le(const str& m, int64_t at) {
  if (at < 0 || at > INT32_MAX - 2) return 0;
  const auto i = static_cast<int32_t>(at);
  return m.at(i) | (static_cast<uint32_t>(m.at(i + 1)) << 8);
}

uint32_t read_u32_le(const str& m, int64_t at) {
  return read_u16_le(m, at) | (read_u16_le(m, at + 2) << 16);
}

str u16_le_bytes(uint32_t v) {
  const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  return str(b, 2);
}

str u32_le_bytes(uint32_t v) { return u16_le_bytes(v & 0xffff) + u16_le_bytes(v >> 16); }

// The bytes of [offset, offset + length) that the message holds.
str slice(const str& m, uint32_t offset, uint32_t length) {
  if (offset >= static_cast<uint32_t>(m.length())) return str();
  const uint32_t available = static_cast<uint32_t>(m.length()) - offset;
  return m.substr(static_cast<int32_t>(offset), static_cast<int32_t>(length < available ? length : available));
}

// One character per `width` bytes, the first byte of each.
str narrow(const str& bytes, int32_t width) {
  if (width == 1) return bytes;
  str out;
  for (int32_t i = 0; i < bytes.length(); i += width) out.append_char(static_cast<char>(bytes.at(i)));
  return out;
}

str buffer_bytes(uint32_t length, uint32_t offset) {
  return u16_le_bytes(length) + u16_le_bytes(length) + u32_le_bytes(offset);
}

str rc4_once(const str& key, const str& data) {
  rc4_state state;
  rc4_set_key(state, key);
  return rc4_crypt(state, data);
}

struct flag_name {
  uint32_t bit;
  const char* name;
};

constexpr flag_name flag_names[] = {
    {NEGOTIATE_UNICODE, "NEGOTIATE_UNICODE"},
    {NEGOTIATE_OEM, "NEGOTIATE_OEM"},
    {REQUEST_TARGET, "REQUEST_TARGET"},
    {NEGOTIATE_SIGN, "NEGOTIATE_SIGN"},
    {NEGOTIATE_SEAL, "NEGOTIATE_SEAL"},
    {NEGOTIATE_DATAGRAM_STYLE, "NEGOTIATE_DATAGRAM_STYLE"},
    {NEGOTIATE_LAN_MANAGER_KEY, "NEGOTIATE_LAN_MANAGER_KEY"},
    {NEGOTIATE_NETWARE, "NEGOTIATE_NETWARE"},
    {NEGOTIATE_NTLM, "NEGOTIATE_NTLM"},
    {NEGOTIATE_ANONYMOUS, "NEGOTIATE_ANONYMOUS"},
    {NEGOTIATE_DOMAIN_SUPPLIED, "NEGOTIATE_DOMAIN_SUPPLIED"},
    {NEGOTIATE_WORKSTATION_SUPPLIED, "NEGOTIATE_WORKSTATION_SUPPLIED"},
    {NEGOTIATE_LOCAL_CALL, "NEGOTIATE_LOCAL_CALL"},
    {NEGOTIATE_ALWAYS_SIGN, "NEGOTIATE_ALWAYS_SIGN"},
    {TARGET_TYPE_DOMAIN, "TARGET_TYPE_DOMAIN"},
    {TARGET_TYPE_SERVER, "TARGET_TYPE_SERVER"},
    {TARGET_TYPE_SHARE, "TARGET_TYPE_SHARE"},
    {NEGOTIATE_NTLM2_KEY, "NEGOTIATE_NTLM2_KEY"},
    {REQUEST_INIT_RESPONSE, "REQUEST_INIT_RESPONSE"},
    {REQUEST_ACCEPT_RESPONSE, "REQUEST_ACCEPT_RESPONSE"},
    {REQUEST_NON_NT_SESSION_KEY, "REQUEST_NON_NT_SESSION_KEY"},
    {NEGOTIATE_TARGET_INFO, "NEGOTIATE_TARGET_INFO"},
    {NEGOTIATE_128, "NEGOTIATE_128"},
    {NEGOTIATE_KEY_EXCHANGE, "NEGOTIATE_KEY_EXCHANGE"},
    {NEGOTIATE_56, "NEGOTIATE_56"},
};

}  // namespace

ntlm_context::ntlm_context(const str& challenge_base64, int64_t time_seconds) : time(time_seconds) {
  const str m = base64_decode(challenge_base64);
  if (m.left(8) != signature || m.at(8) != 2) return;
  const uint32_t name_length = read_u16_le(m, 12);
  payload_offset = read_u32_le(m, 16);
  flags = read_u32_le(m, 20);
  server_challenge = m.substr(24, 8);
  while (server_challenge.length() < 8) server_challenge.append_char('\0');
  const int64_t next = payload_offset > 32 ? 40 : 32;
  const int32_t width = has_flags(NEGOTIATE_UNICODE) ? 2 : 1;
  if (has_flags(NEGOTIATE_TARGET_INFO)) {
    const uint32_t info_length = read_u16_le(m, next);
    const uint32_t info_offset = read_u32_le(m, next + 4);
    target_info = slice(m, info_offset, info_length);
    // The walk ends at a zero id or the message's end, so a truncated or
    // lying list still ends.
    for (int64_t at = info_offset; at < m.length();) {
      const uint32_t id = m.at(static_cast<int32_t>(at));
      if (id == 0) break;
      const uint32_t length = read_u16_le(m, at + 2);
      const str value = slice(m, static_cast<uint32_t>(at + 4), length);
      switch (id) {
        case 1: netbios_computer = narrow(value, width); break;
        case 2: netbios_domain = narrow(value, width); break;
        case 3: dns_computer = narrow(value, width); break;
        case 4: dns_domain = narrow(value, width); break;
        case 7: timestamp = value; break;
        default: break;
      }
      at += 4 + static_cast<int64_t>(length);
    }
  }
  domain = narrow(slice(m, payload_offset, name_length), width);
  valid = true;
}

uint32_t ntlm_context::set_response_flags() {
  const uint32_t challenge = flags;
  uint32_t out = REQUEST_TARGET | NEGOTIATE_DATAGRAM_STYLE;
  if (challenge & NEGOTIATE_UNICODE)
    out |= NEGOTIATE_UNICODE;
  else if (challenge & NEGOTIATE_OEM)
    out |= NEGOTIATE_OEM;
  out |= challenge & (NEGOTIATE_SIGN | NEGOTIATE_ALWAYS_SIGN | REQUEST_INIT_RESPONSE | NEGOTIATE_TARGET_INFO |
                      NEGOTIATE_KEY_EXCHANGE | NEGOTIATE_NTLM2_KEY | NEGOTIATE_128);
  flags = out;
  return out;
}

str ntlm_context::encode_text(const str& text, bool force) const {
  if (text.empty() || !(force || has_flags(NEGOTIATE_UNICODE))) return text;
  str out;
  for (int32_t i = 0; i < text.length(); ++i) {
    out.append_char(static_cast<char>(text.at(i)));
    out.append_char('\0');
  }
  return out;
}

void ntlm_context::add_payload(str& buffers, str& payloads, const str& payload) {
  buffers += buffer_bytes(static_cast<uint32_t>(payload.length()), payload_offset);
  payload_offset += static_cast<uint32_t>(payload.length());
  payloads += payload;
}

str ntlm_context::session_key_field() const {
  if (!has_flags(NEGOTIATE_KEY_EXCHANGE)) return str();
  return rc4_once(session_base_key, exported_session_key);
}

str ntlm_negotiate_message() {
  return signature + u32_le_bytes(1) + u32_le_bytes(NEGOTIATE_OEM | NEGOTIATE_NTLM) + buffer_bytes(0, 32) +
         buffer_bytes(0, 32);
}

str ntlm_authenticate_message(ntlm_context& context, const str& user_text, const str& password) {
  if (context.has_flags(NEGOTIATE_KEY_EXCHANGE)) context.exported_session_key = random_bytes(16);
  str user = user_text;
  const int32_t backslash = user_text.find_char('\\');
  if (backslash > 0) {
    context.domain = user_text.field(0, '\\');
    user = user_text.field(1, '\\');
  } else if (context.domain.empty()) {
    context.domain = context.netbios_domain;
  }
  const uint32_t flags = context.set_response_flags();
  context.payload_offset = 64;
  str buffers, payloads;
  str domain_buffer, user_buffer, workstation_buffer, lm_buffer, nt_buffer, key_buffer;
  context.add_payload(domain_buffer, payloads, context.encode_text(context.domain, false));
  context.add_payload(user_buffer, payloads, context.encode_text(user, false));
  context.add_payload(workstation_buffer, payloads, str());
  const str v2_hash = ntlm_v2_hash(context, password, user, context.domain);
  context.add_payload(lm_buffer, payloads, ntlm_lmv2_response(context, v2_hash));
  context.add_payload(nt_buffer, payloads, ntlm_v2_response(context, v2_hash));
  context.add_payload(key_buffer, payloads, context.session_key_field());
  const str message = signature + u32_le_bytes(3) + lm_buffer + nt_buffer + domain_buffer + user_buffer +
                      workstation_buffer + key_buffer + u32_le_bytes(flags) + payloads;
  return base64_encode(message, 65536);
}

str ntlm_flag_names(const ntlm_context& context) {
  str out;
  for (const flag_name& f : flag_names) {
    if (!(context.flags & f.bit)) continue;
    if (!out.empty()) out.append_char(' ');
    out.append_cstring(f.name);
  }
  return out;
}

str ntlm_nt_hash(const str& password) {
  str encoded;
  for (int32_t i = 0; i < password.length(); ++i) {
    encoded.append_char(static_cast<char>(password.at(i)));
    encoded.append_char('\0');
  }
  return md4_binary(encoded);
}

str ntlm_v2_hash(const ntlm_context& context, const str& password, const str& user, const str& domain) {
  return hmac_md5(ntlm_nt_hash(password), context.encode_text(user.to_upper() + domain, true));
}

str ntlm_lmv2_response(const ntlm_context&, const str&) { return str(); }

str ntlm_timestamp(const ntlm_context& context) {
  if (!context.timestamp.empty()) {
    // A short pair from a truncated challenge is padded, so the blob keeps
    // its layout.
    str stamp = context.timestamp.left(8);
    while (stamp.length() < 8) stamp.append_char('\0');
    return stamp;
  }
  const uint64_t ticks = static_cast<uint64_t>(context.time + epoch_1601_seconds) * 10000000ULL;
  return u32_le_bytes(static_cast<uint32_t>(ticks)) + u32_le_bytes(static_cast<uint32_t>(ticks >> 32));
}

str ntlm_v2_blob(ntlm_context& context) {
  context.client_challenge = random_bytes(8);
  return u32_le_bytes(0x00000101) + u32_le_bytes(0) + ntlm_timestamp(context) + context.client_challenge +
         u32_le_bytes(0) + context.target_info + u32_le_bytes(0);
}

str ntlm_v2_response(ntlm_context& context, const str& v2_hash) {
  const str blob = ntlm_v2_blob(context);
  const str proof = hmac_md5(v2_hash, context.server_challenge + blob);
  context.session_base_key = hmac_md5(v2_hash, proof);
  return proof + blob;
}

str ntlm_sign_v1(const str& message, const str& key) {
  const str plain = u32_le_bytes(0) + u32_le_bytes(crc32(message)) + u32_le_bytes(sequence_number);
  const str cipher = rc4_once(key, plain);
  return hex_encode(u32_le_bytes(1) + random_bytes(4) + cipher.substr(4, 8), false);
}

str ntlm_sign_v2(const str& message, const str& signing_key, const str& sealing_key) {
  const str sequence = u32_le_bytes(sequence_number);
  const str checksum = hmac_md5(signing_key, sequence + message).left(8);
  const str key = md5_binary(sealing_key + sequence);
  return hex_encode(u32_le_bytes(1) + rc4_once(key, checksum) + sequence, false);
}
