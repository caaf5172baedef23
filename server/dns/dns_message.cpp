#include "server/dns/dns_message.h"

#include "foundation/ip_address.h"

namespace {

// A compressed name may jump at most this often; with the backward rule and
// the length cap this is only a guard against slow pathological inputs.
constexpr int max_pointer_hops = 64;
constexpr int32_t max_name_length = 255;

uint32_t byte_at(const str& m, int32_t i) { return m.at(i); }

uint32_t u16_at(const str& m, int32_t i) { return (byte_at(m, i) << 8) | byte_at(m, i + 1); }

uint32_t u32_at(const str& m, int32_t i) { return (u16_at(m, i) << 16) | u16_at(m, i + 2); }

char lower_ascii(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

bool read_record(const str& m, int32_t& pos, dns_record& r) {
  int32_t next = 0;
  if (!read_dns_name(m, pos, r.owner, next)) return false;
  if (next + 10 > m.length()) return false;
  r.type = static_cast<uint16_t>(u16_at(m, next));
  r.klass = static_cast<uint16_t>(u16_at(m, next + 2));
  r.ttl = u32_at(m, next + 4);
  r.data_length = static_cast<int32_t>(u16_at(m, next + 8));
  r.data_offset = next + 10;
  if (r.data_offset + r.data_length > m.length()) return false;
  pos = r.data_offset + r.data_length;
  return true;
}

// One character string (length byte and bytes) inside the record's data;
// false when it passes the data's end or holds a blank or control byte,
// which would break the one-line result text.
bool read_text(const str& m, int32_t& pos, int32_t end, str& out) {
  if (pos >= end) return false;
  int32_t n = static_cast<int32_t>(byte_at(m, pos));
  if (pos + 1 + n > end) return false;
  out = m.substr(pos + 1, n);
  for (int32_t i = 0; i < n; i++)
    if (out.at(i) <= ' ' || out.at(i) == 0x7F) return false;
  pos += 1 + n;
  return true;
}

str dash_if_empty(const str& text) { return text.empty() ? str("-") : text; }

bool srv_text(const str& m, const dns_record& r, str& out) {
  if (r.data_length < 7) return false;
  uint32_t port = u16_at(m, r.data_offset + 4);
  str target;
  int32_t next = 0;
  if (port == 0 || !read_dns_name(m, r.data_offset + 6, target, next)) return false;
  if (!is_valid_dns_name(target)) return false;
  out = str::format("%d %d %s %d\r\n", fmt_int(static_cast<int>(u16_at(m, r.data_offset))),
                    fmt_int(static_cast<int>(u16_at(m, r.data_offset + 2))), fmt_str(target),
                    fmt_int(static_cast<int>(port)));
  return true;
}

bool naptr_text(const str& m, const dns_record& r, str& out) {
  int32_t end = r.data_offset + r.data_length;
  int32_t pos = r.data_offset + 4;
  if (pos > end) return false;
  str flags, services, regexp, replacement;
  if (!read_text(m, pos, end, flags) || !read_text(m, pos, end, services) ||
      !read_text(m, pos, end, regexp))
    return false;
  int32_t next = 0;
  if (!read_dns_name(m, pos, replacement, next)) return false;
  if (!replacement.empty() && !is_valid_dns_name(replacement)) return false;
  out = str::format("%d %d %s %s %s %s\r\n", fmt_int(static_cast<int>(u16_at(m, r.data_offset))),
                    fmt_int(static_cast<int>(u16_at(m, r.data_offset + 2))),
                    fmt_str(dash_if_empty(flags)), fmt_str(dash_if_empty(services)),
                    fmt_str(dash_if_empty(regexp)), fmt_str(replacement));
  return true;
}

}  // namespace

str dns_type_name(dns_type type) {
  switch (type) {
    case dns_type_a: return str("A");
    case dns_type_srv: return str("SRV");
    case dns_type_cname: return str("CNAME");
    case dns_type_naptr: return str("NAPTR");
    case dns_type_aaaa: return str("AAAA");
    default: return str();
  }
}

uint16_t dns_wire_type(dns_type type) {
  switch (type) {
    case dns_type_srv: return dns_wire_srv;
    case dns_type_naptr: return dns_wire_naptr;
    case dns_type_aaaa: return dns_wire_aaaa;
    default: return dns_wire_a;
  }
}

str build_dns_query(const str& name, uint32_t id, dns_type type) {
  str q;
  q.append_char(static_cast<char>((id >> 8) & 0xFF)).append_char(static_cast<char>(id & 0xFF));
  q.append_char(0x01).append_char(0x00);            // recursion desired, standard query
  q.append_char(0x00).append_char(0x01);            // one question
  q += str::str_repeat(0, 6);                       // no other records
  static const str trim(" \t\r\n");
  for (int32_t i = 0;; i++) {
    str label = name.field(i, '.').trim_set(trim).to_lower();
    if (label.empty()) break;
    q.append_char(static_cast<char>(label.length() & 0xFF));
    q += label;
  }
  q.append_char(0x00);
  uint16_t wire = dns_wire_type(type);
  q.append_char(static_cast<char>(wire >> 8)).append_char(static_cast<char>(wire & 0xFF));
  q.append_char(0x00).append_char(0x01);
  return q;
}

uint32_t dns_message_id(const str& message) {
  return message.length() < 2 ? 0 : u16_at(message, 0);
}

bool read_dns_name(const str& message, int32_t offset, str& name, int32_t& next) {
  name.clear();
  next = -1;
  int32_t pos = offset;
  int hops = 0;
  for (;;) {
    if (pos < 0 || pos >= message.length()) return false;
    uint32_t b = byte_at(message, pos);
    if ((b & 0xC0) == 0xC0) {
      if (pos + 1 >= message.length() || ++hops > max_pointer_hops) return false;
      int32_t target = static_cast<int32_t>(((b & 0x3F) << 8) | byte_at(message, pos + 1));
      if (next < 0) next = pos + 2;
      if (target >= pos) return false;  // only earlier text may be pointed at
      pos = target;
      continue;
    }
    if (b & 0xC0) return false;  // extended label types are not used
    if (b == 0) {
      if (next < 0) next = pos + 1;
      return true;
    }
    int32_t n = static_cast<int32_t>(b);
    if (pos + 1 + n > message.length()) return false;
    if (!name.empty()) name.append_char('.');
    for (int32_t i = 0; i < n; i++) name.append_char(lower_ascii(message.at(pos + 1 + i)));
    if (name.length() > max_name_length) return false;
    pos += 1 + n;
  }
}

bool is_valid_dns_name(const str& name) {
  int32_t n = name.length();
  if (n == 0 || name.at(0) == '.' || name.at(n - 1) == '.') return false;
  for (int32_t i = 0; i < n; i++) {
    if (name.at(i) <= ' ' || name.at(i) >= 0x7F) return false;
    if (name.at(i) == '.' && name.at(i + 1) == '.') return false;  // a label holding a dot
  }
  return true;
}

bool parse_dns_message(const str& message, dns_header_and_records& out) {
  out = dns_header_and_records();
  if (message.length() < 12) return false;
  out.id = u16_at(message, 0);
  out.flags = static_cast<uint8_t>(byte_at(message, 2));
  out.rcode = static_cast<uint8_t>(byte_at(message, 3) & 0x0F);
  out.question_count = static_cast<uint16_t>(u16_at(message, 4));
  uint32_t answers = u16_at(message, 6);
  uint32_t authority = u16_at(message, 8);
  int32_t pos = 12;
  for (uint32_t i = 0; i < out.question_count; i++) {
    str name;
    int32_t next = 0;
    if (!read_dns_name(message, pos, name, next) || next + 4 > message.length()) return false;
    if (i == 0) {
      out.question_name = name;
      out.question_type = static_cast<uint16_t>(u16_at(message, next));
      out.question_class = static_cast<uint16_t>(u16_at(message, next + 2));
    }
    pos = next + 4;
  }
  for (uint32_t i = 0; i < answers + authority; i++) {
    dns_record r;
    if (!read_record(message, pos, r)) return false;
    (i < answers ? out.answers : out.authority).push_back(r);
  }
  return true;
}

bool dns_record_text(const str& message, const dns_record& record, str& out) {
  out.clear();
  const str& m = message;
  bool ok = false;
  switch (record.type) {
    case dns_wire_a:
      if (record.data_length != 4) return false;
      out = ip_adr_to_string(m.substr(record.data_offset, 4));
      return true;
    case dns_wire_aaaa:
      if (record.data_length != 16) return false;
      out = ip_adr_to_string(m.substr(record.data_offset, 16), true);
      return true;
    case dns_wire_cname: {
      int32_t next = 0;
      ok = read_dns_name(m, record.data_offset, out, next) && is_valid_dns_name(out);
      break;
    }
    case dns_wire_srv: ok = srv_text(m, record, out); break;
    case dns_wire_naptr: ok = naptr_text(m, record, out); break;
    default: break;
  }
  if (!ok) out.clear();
  return ok;
}

bool dns_soa_negative_ttl(const str& message, const dns_record& record, uint32_t& ttl) {
  if (record.type != dns_wire_soa) return false;
  str primary, mailbox;
  int32_t next = 0;
  if (!read_dns_name(message, record.data_offset, primary, next)) return false;
  if (!read_dns_name(message, next, mailbox, next)) return false;
  // serial, refresh, retry, expire, minimum: 5 x 4 bytes within the data
  if (next + 20 > record.data_offset + record.data_length) return false;
  uint32_t minimum = u32_at(message, next + 16);
  ttl = record.ttl < minimum ? record.ttl : minimum;
  return true;
}
