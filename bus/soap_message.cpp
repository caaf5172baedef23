#include "bus/soap_message.h"

#include <cstring>

#include "foundation/log.h"

void soap_append_tlv(str& out, int32_t tag, const str& payload) {
  int32_t n = payload.length();
  if (n > soap_max_payload) {
    log_add_message_global(log_cat_general, 1, 0,
                           str::format("Internal message field %d too long (%d bytes), sent empty",
                                       fmt_int(tag & 255), fmt_int(n)),
                           empty_str);
    n = 0;
  }
  unsigned char head[4] = {static_cast<unsigned char>(tag & 255), static_cast<unsigned char>((n >> 16) & 255),
                           static_cast<unsigned char>((n >> 8) & 255), static_cast<unsigned char>(n & 255)};
  out.append_bytes(head, 4);
  if (n > 0) out.append_bytes(payload.data(), n);
}

str soap_tlv(int32_t tag, const str& payload) {
  str out;
  out.reserve(payload.length() + 4);
  soap_append_tlv(out, tag, payload);
  return out;
}

str soap_tlv_int(int32_t tag, int32_t value) { return soap_tlv(tag, str::str_int(value)); }

str soap_tlv_unsigned(int32_t tag, uint32_t value) { return soap_tlv(tag, str::str_unsigned(value)); }

str soap_tlv_bool(int32_t tag, bool flag) { return soap_tlv(tag, flag ? str("true", 4) : str("false", 5)); }

str soap_tlv_cstr(int32_t tag, const char* text) {
  return soap_tlv(tag, text ? str(text, static_cast<int32_t>(strlen(text))) : str());
}

bool soap_next_tlv(str& message, int32_t& tag, str& value) {
  int32_t m = message.length();
  if (m == 0) return false;
  auto byte_at = [&](int32_t i) -> int32_t { return i < m ? message.at(i) : 0; };
  tag = byte_at(0);
  int32_t length = (byte_at(1) << 16) | (byte_at(2) << 8) | byte_at(3);
  if (m <= 4 || length == 0) {
    value = str();
  } else {
    int32_t take = length < m - 4 ? length : m - 4;
    value = message.substr(4, take);
  }
  int64_t rest = static_cast<int64_t>(length) + 4;
  if (rest >= m)
    message = str();
  else
    message = message.substr_from(static_cast<int32_t>(rest));
  return true;
}

str after_colon(const str& name) {
  str second = name.field(1, ':');
  return second.empty() ? name : second;
}
