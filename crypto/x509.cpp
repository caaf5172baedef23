#include "crypto/x509.h"

#include "crypto/der.h"

namespace {

// OID contents, compared as encoded bytes.
const str oid_common_name("\x55\x04\x03", 3);
const str oid_unit_name("\x55\x04\x0B", 3);
const str oid_subject_alt_name("\x55\x1D\x11", 3);
const str oid_ec_public_key("\x2A\x86\x48\xCE\x3D\x02\x01", 7);

// Context tags of the unique identifiers (IMPLICIT BIT STRING) that may
// stand between the subject public key and the extensions.
constexpr uint32_t tag_issuer_unique_id = 0x81;
constexpr uint32_t tag_subject_unique_id = 0x82;

str without_leading_zeros(const str& bytes) { return bytes.trim_left_char('\0'); }

bool is_name_string(uint32_t tag) {
  return tag == der_utf8_string || tag == der_printable_string || tag == der_t61_string;
}

// One attribute of a Name: the type OID and value of the first
// AttributeTypeAndValue of the next RelativeDistinguishedName. False when no
// further RDN can be read.
bool next_attribute(str& name, str& type, uint32_t& value_tag, str& value) {
  str rdn = der_take(name, der_set);
  if (rdn.empty()) return false;
  str attribute = der_take(rdn, der_sequence);
  type = der_take(attribute, der_oid);
  der_next(attribute, value_tag, value);
  return true;
}

void add_alt_names(str extension, std::vector<str>& names) {
  der_take(extension, der_boolean);  // critical or not, the names count alike
  str value = der_take(extension, der_octet_string);
  str general_names = der_take(value, der_sequence);
  while (general_names.length() >= 2) {
    uint32_t tag = 0;
    str content;
    der_next(general_names, tag, content);
    if (tag == 0) break;
    names.push_back(content);
  }
}

void decode_public_key(str key_info, x509_info& info) {
  str algorithm = der_take(key_info, der_sequence);
  str key_bits = der_take(key_info, der_bit_string);
  info.key_algorithm = der_take(algorithm, der_oid);
  info.curve = der_take(algorithm, der_oid);
  if (info.key_algorithm == oid_ec_public_key) {
    info.is_ec = true;
    info.public_point = key_bits.substr_from(2);
    return;
  }
  str rsa_key = der_take(key_bits, der_sequence);
  info.public_modulus = without_leading_zeros(der_take(rsa_key, der_integer));
  info.public_exponent = without_leading_zeros(der_take(rsa_key, der_integer));
}

void decode_tbs(str tbs, x509_info& info) {
  der_take(tbs, der_context_0);  // version; absent in version 1
  info.serial = der_take(tbs, der_integer);
  der_take(tbs, der_sequence);  // inner signature algorithm
  info.issuer = der_take(tbs, der_sequence);
  str validity = der_take(tbs, der_sequence);
  info.not_before = der_take(validity, der_utc_time);
  info.not_after = der_take(validity, der_utc_time);
  info.subject = der_take(tbs, der_sequence);
  decode_public_key(der_take(tbs, der_sequence), info);
  der_take(tbs, tag_issuer_unique_id);
  der_take(tbs, tag_subject_unique_id);
  info.extensions = der_take(tbs, der_context_3);
}

// Two decimal digits at text[i]; -1 when either is no digit.
int two_digits(const str& text, int32_t i) {
  const unsigned char a = text.at(i), b = text.at(i + 1);
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

// Days from 1970-01-01 to the given proleptic Gregorian date.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2;
  const int64_t era = year / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

x509_info x509_decode(const str& der) {
  x509_info info;
  str input = der;
  str certificate = der_take(input, der_sequence);
  if (certificate.at(0) == der_sequence)
    info.tbs = certificate.left(der_element_size(certificate));
  decode_tbs(der_take(certificate, der_sequence), info);
  info.signature_algorithm = der_take(certificate, der_sequence);
  info.signature = without_leading_zeros(der_take(certificate, der_bit_string));
  info.names = certificate_names(info.subject, info.extensions);
  return info;
}

std::vector<str> certificate_names(const str& subject, const str& extensions) {
  std::vector<str> names;
  str name = subject;
  str type, value, unit;
  uint32_t tag = 0;
  while (next_attribute(name, type, tag, value)) {
    if (!is_name_string(tag)) continue;
    if (type == oid_common_name)
      names.push_back(value);
    else if (type == oid_unit_name)
      unit = value;
  }
  if (names.empty() && !unit.empty()) names.push_back(unit);

  str rest = extensions;
  str list = der_take(rest, der_sequence);
  for (;;) {
    str extension = der_take(list, der_sequence);
    if (extension.empty()) break;
    if (der_take(extension, der_oid) == oid_subject_alt_name) add_alt_names(extension, names);
  }
  return names;
}

str dn_common_names(const str& name) {
  str rest = name;
  str type, value, out;
  uint32_t tag = 0;
  while (next_attribute(rest, type, tag, value)) {
    if (!is_name_string(tag) || (type != oid_common_name && type != oid_unit_name)) continue;
    if (!out.empty()) out.append_char('#');
    out += value;
  }
  return out;
}

str dn_display_name(const str& name) {
  str rest = name;
  str type, value, printable, other;
  uint32_t tag = 0;
  while (next_attribute(rest, type, tag, value)) {
    if (type == oid_common_name) {
      if (tag == der_printable_string)
        printable = value;
      else if (tag == der_utf8_string)
        other = value;
    } else if (type == oid_unit_name && is_name_string(tag)) {
      other = value;
    }
  }
  return printable.empty() ? other : printable;
}

str certificate_first_name(const str& der) {
  const x509_info info = x509_decode(der);
  return info.names.empty() ? str("???") : info.names.front();
}

uint64_t asn1_time_to_ms(const str& text) {
  int32_t at = 0;
  int64_t year = 0;
  if (text.length() == 15) {
    const int high = two_digits(text, 0), low = two_digits(text, 2);
    if (high < 0 || low < 0) return 0;
    year = high * 100 + low;
    at = 4;
  } else if (text.length() == 13) {
    const int yy = two_digits(text, 0);
    if (yy < 0) return 0;
    year = yy < 70 ? 2000 + yy : 1900 + yy;
    at = 2;
  } else {
    return 0;
  }
  if (text.at(text.length() - 1) != 'Z') return 0;
  const int month = two_digits(text, at), day = two_digits(text, at + 2);
  const int hour = two_digits(text, at + 4), minute = two_digits(text, at + 6);
  const int second = two_digits(text, at + 8);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59)
    return 0;
  if (year < 1970) return 0;
  const int64_t seconds =
      days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return static_cast<uint64_t>(seconds) * 1000;
}
