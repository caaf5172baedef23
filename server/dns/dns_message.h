// DNS messages on the wire (RFC 1035, SRV of RFC 2782, NAPTR of RFC 3403):
// the query the resolver sends and the reading of the answers it gets.
//
// Everything here is a pure function of its arguments: no state, no locks,
// so any thread may call it. The reader never trusts a count or a length of
// the message: whatever points outside it makes the message unreadable.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"

// The record types the system asks for; the numbering is the system's own,
// not the wire's (dns_wire_type maps it).
using dns_type = uint32_t;
constexpr dns_type dns_type_a = 0;
constexpr dns_type dns_type_srv = 1;
constexpr dns_type dns_type_cname = 2;
constexpr dns_type dns_type_naptr = 3;
constexpr dns_type dns_type_aaaa = 4;

// Wire type numbers of RFC 1035 and its successors.
constexpr uint16_t dns_wire_a = 1;
constexpr uint16_t dns_wire_cname = 5;
constexpr uint16_t dns_wire_soa = 6;
constexpr uint16_t dns_wire_aaaa = 28;
constexpr uint16_t dns_wire_srv = 33;
constexpr uint16_t dns_wire_naptr = 35;
constexpr uint16_t dns_class_in = 1;

// "A", "SRV", "CNAME", "NAPTR", "AAAA"; empty for any other value.
str dns_type_name(dns_type type);
// The type asked on the wire: 33 SRV, 35 NAPTR, 28 AAAA, 1 for the rest (an
// alias is asked for with an address question).
uint16_t dns_wire_type(dns_type type);

// A standard query with recursion desired, one question of class IN and no
// other records. The labels are the dot-separated parts of the name, trimmed
// and lower-cased; the first empty part (a trailing dot) ends the name.
str build_dns_query(const str& name, uint32_t id, dns_type type);

// The first two bytes as a big-endian number (0 for a shorter message).
uint32_t dns_message_id(const str& message);

// Reads a possibly compressed name at offset: labels lower-cased and joined
// with dots, next set to the offset after the name as it stands at offset.
// False when the name runs outside the message, a pointer does not point
// back before the label that holds it, or the name passes 255 characters.
bool read_dns_name(const str& message, int32_t offset, str& name, int32_t& next);

// Not empty, only printable characters without blanks, and no empty label
// (a label that itself held a dot), so that a name stays one word in the
// result texts and steps built from it and keys the cache as itself.
bool is_valid_dns_name(const str& name);

struct dns_record {
  str owner;              // lower case
  uint16_t type = 0;      // wire type
  uint16_t klass = 0;     // wire class
  uint32_t ttl = 0;       // seconds, as sent
  int32_t data_offset = 0;  // into the message
  int32_t data_length = 0;
};

struct dns_header_and_records {
  uint32_t id = 0;
  uint8_t flags = 0;    // byte 2: QR, opcode, AA, TC, RD
  uint8_t rcode = 0;    // low 4 bits of byte 3
  uint16_t question_count = 0;
  str question_name;       // the first question, lower case
  uint16_t question_type = 0;
  uint16_t question_class = 0;
  std::vector<dns_record> answers;
  std::vector<dns_record> authority;
};

// Splits a message into its header, first question, answer and authority
// records (additional records are never read). False when the message is
// cut short or a name in it cannot be read.
bool parse_dns_message(const str& message, dns_header_and_records& out);

// The result text of one record as the cache keeps it: A "a.b.c.d", AAAA
// "[v6]", CNAME the target, SRV "priority weight target port\r\n", NAPTR
// "order preference flags services regexp replacement\r\n" ("-" for an
// empty text field). False, with out empty, when the data is too short, a
// name in it is not valid, an SRV port is 0, or a NAPTR text holds a blank
// or a control character.
bool dns_record_text(const str& message, const dns_record& record, str& out);

// The negative-answer lifetime an SOA record gives (RFC 2308: the smaller of
// the record's own TTL and its MINIMUM field). False when the record is no
// readable SOA.
bool dns_soa_negative_ttl(const str& message, const dns_record& record, uint32_t& ttl);
