// DNS wire format: the query the resolver sends, the name reader with its
// compression pointers, the message splitter and the record texts, each
// also on hostile input.
#include "server/dns/dns_message.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

str bytes(const std::string& s) { return str(s.data(), static_cast<int32_t>(s.size())); }
std::string text(const str& s) { return std::string(s.data(), s.length()); }

std::string name_wire(const std::string& name) {
  std::string out;
  size_t start = 0;
  while (start < name.size()) {
    size_t dot = name.find('.', start);
    if (dot == std::string::npos) dot = name.size();
    out += static_cast<char>(dot - start);
    out += name.substr(start, dot - start);
    start = dot + 1;
  }
  return out + '\0';
}

std::string u16(unsigned v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }
std::string u32(unsigned v) { return u16(v >> 16) + u16(v & 0xFFFF); }

std::string record(const std::string& owner_wire, unsigned type, unsigned ttl, const std::string& data) {
  return owner_wire + u16(type) + u16(1) + u32(ttl) + u16(static_cast<unsigned>(data.size())) + data;
}

std::string header(unsigned id, unsigned flags, unsigned qd, unsigned an, unsigned ns) {
  return u16(id) + u16(flags) + u16(qd) + u16(an) + u16(ns) + u16(0);
}

TEST(DnsQuery, BytesOfTheQuestion) {
  // id, recursion desired, one question, labels lower-cased, trailing dot ends the name
  std::string expected = u16(0x1234) + std::string("\x01\x00\x00\x01", 4) + std::string(6, '\0') +
                         std::string("\x04_sip\x04_udp\x05proxy\x00", 17) + u16(33) + u16(1);
  EXPECT_EQ(text(build_dns_query(str("_sip._udp.Proxy."), 0x1234, dns_type_srv)), expected);

  struct row {
    dns_type type;
    unsigned wire;
  } rows[] = {{dns_type_a, 1}, {dns_type_srv, 33}, {dns_type_cname, 1}, {dns_type_naptr, 35},
              {dns_type_aaaa, 28}, {99, 1}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.type);
    std::string q = text(build_dns_query(str("a..b"), 7, r.type));
    EXPECT_EQ(q.substr(12), std::string("\x01" "a\x01" "b\x00", 5) + u16(r.wire) + u16(1));
  }
  EXPECT_EQ(text(dns_type_name(dns_type_naptr)), "NAPTR");
  EXPECT_EQ(text(dns_type_name(5)), "");
}

TEST(DnsName, CompressionAndHostileNames) {
  std::string base = header(1, 0x8180, 0, 0, 0);  // 12 bytes, names from offset 12
  struct row {
    const char* what;
    std::string body;   // appended at offset 12
    int32_t offset;
    bool ok;
    std::string name;
    int32_t next;
  } rows[] = {
      {"plain, lower-cased", name_wire("WWW.Example.com"), 12, true, "www.example.com", 29},
      {"root", std::string(1, '\0'), 12, true, "", 13},
      {"pointer back", name_wire("example.com") + "\x03www\xC0\x0C", 25, true, "www.example.com", 31},
      {"pointer to itself", std::string("\xC0\x0C", 2), 12, false, "", 0},
      {"pointer forward", std::string("\xC0\x0E\x00\x00", 4), 12, false, "", 0},
      {"chain ending in a self-pointer", std::string("\x01" "a\xC0\x0E\xC0\x0C", 6), 16, false, "", 0},
      {"label past the end", std::string("\x05" "ab", 3), 12, false, "", 0},
      {"no terminator", std::string("\x02" "ab", 3), 12, false, "", 0},
      {"pointer cut short", std::string("\xC0", 1), 12, false, "", 0},
      {"extended label type", std::string("\x41" "a\x00", 3), 12, false, "", 0},
      {"offset outside", std::string(1, '\0'), 40, false, "", 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    str name;
    int32_t next = 0;
    EXPECT_EQ(read_dns_name(bytes(base + r.body), r.offset, name, next), r.ok);
    if (r.ok) {
      EXPECT_EQ(text(name), r.name);
      EXPECT_EQ(next, r.next);
    }
  }
  // 300 characters of labels: longer than any name may be
  std::string longname;
  for (int i = 0; i < 10; i++) longname += std::string(1, 29) + std::string(29, 'x');
  str name;
  int32_t next = 0;
  EXPECT_FALSE(read_dns_name(bytes(base + longname + '\0'), 12, name, next));
}

TEST(DnsName, Validity) {
  EXPECT_TRUE(is_valid_dns_name(str("sip.example.com")));
  EXPECT_FALSE(is_valid_dns_name(str("")));
  EXPECT_FALSE(is_valid_dns_name(str("a b.example")));     // would split a step into words
  EXPECT_FALSE(is_valid_dns_name(str("a\r\nb")));
  EXPECT_FALSE(is_valid_dns_name(bytes("a\xC0" "b")));
  EXPECT_FALSE(is_valid_dns_name(str("a..b")));  // the label "a." read as text
  EXPECT_FALSE(is_valid_dns_name(str(".a")));
  EXPECT_FALSE(is_valid_dns_name(str("a.")));
}

TEST(DnsMessage, RecordsAndTheirTexts) {
  std::string q = name_wire("s.example") + u16(33) + u16(1);
  std::string owner = "\xC0\x0C";  // points at the question name
  std::string srv = u16(10) + u16(60) + u16(5060) + name_wire("Host.example");
  std::string srv0 = u16(10) + u16(60) + u16(0) + name_wire("host.example");
  std::string naptr = u16(100) + u16(10) + "\x01S" + "\x07SIP+D2U" + std::string(1, '\0') +
                      name_wire("_sip._udp.example");
  std::string naptr_blank = u16(100) + u16(10) + "\x01S" + "\x08SIP D2U " + std::string(1, '\0') +
                            std::string(1, '\0');
  std::string v6(16, '\0');
  v6[0] = 0x20, v6[1] = 0x01, v6[2] = 0x0d, v6[3] = static_cast<char>(0xb8), v6[15] = 1;
  std::string answers = record(owner, 33, 300, srv) + record(owner, 33, 300, srv0) +
                        record(owner, 35, 60, naptr) + record(owner, 35, 60, naptr_blank) +
                        record(owner, 1, 5, std::string("\xC0\x00\x02\x01", 4)) + record(owner, 28, 5, v6) +
                        record(owner, 5, 5, name_wire("Alias.Example")) + record(owner, 1, 5, "\x01\x02");
  std::string soa_data = name_wire("ns.example") + name_wire("admin.example") + u32(1) + u32(2) +
                         u32(3) + u32(4) + u32(45);
  std::string msg = header(0xBEEF, 0x8183, 1, 8, 1) + q + answers + record(owner, 6, 300, soa_data);
  dns_header_and_records m;
  ASSERT_TRUE(parse_dns_message(bytes(msg), m));
  EXPECT_EQ(m.id, 0xBEEFu);
  EXPECT_EQ(m.rcode, 3);
  EXPECT_EQ(text(m.question_name), "s.example");
  EXPECT_EQ(m.question_type, 33);
  ASSERT_EQ(m.answers.size(), 8u);
  ASSERT_EQ(m.authority.size(), 1u);
  const char* expected[] = {"10 60 host.example 5060\r\n", nullptr,
                            "100 10 S SIP+D2U - _sip._udp.example\r\n", nullptr,
                            "192.0.2.1", "[2001:db8::1]", "alias.example", nullptr};
  for (size_t i = 0; i < m.answers.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(text(m.answers[i].owner), "s.example");
    str out;
    EXPECT_EQ(dns_record_text(bytes(msg), m.answers[i], out), expected[i] != nullptr);
    EXPECT_EQ(text(out), expected[i] ? expected[i] : "");
  }
  uint32_t ttl = 0;
  ASSERT_TRUE(dns_soa_negative_ttl(bytes(msg), m.authority[0], ttl));
  EXPECT_EQ(ttl, 45u);  // the smaller of the record's 300 and its MINIMUM 45
  EXPECT_FALSE(dns_soa_negative_ttl(bytes(msg), m.answers[0], ttl));

  // Every cut of the message is refused or read within its bounds.
  for (size_t cut = 0; cut < msg.size(); cut++) {
    SCOPED_TRACE(cut);
    dns_header_and_records part;
    EXPECT_FALSE(parse_dns_message(bytes(msg.substr(0, cut)), part));
  }
}

// Random bytes and random mutations of a valid answer: nothing crashes,
// reads stay inside the message, and every accepted record lies within it.
TEST(DnsMessage, GarbageNeverReadsOutside) {
  std::mt19937 rng(20261217);
  std::string valid = header(5, 0x8180, 1, 2, 0) + name_wire("a.example") + u16(1) + u16(1) +
                      record("\xC0\x0C", 5, 9, name_wire("b.example")) +
                      record("\xC0\x1B", 1, 9, std::string("\x0A\x00\x00\x01", 4));
  dns_header_and_records good;
  ASSERT_TRUE(parse_dns_message(bytes(valid), good));
  for (int round = 0; round < 20000; round++) {
    std::string m;
    if (round % 2) {
      m.resize(rng() % 80);
      for (char& c : m) c = static_cast<char>(rng());
    } else {
      m = valid;
      for (int k = 1 + rng() % 4; k > 0; k--) m[rng() % m.size()] = static_cast<char>(rng());
    }
    dns_header_and_records out;
    if (!parse_dns_message(bytes(m), out)) continue;
    for (const auto* list : {&out.answers, &out.authority})
      for (const dns_record& r : *list) {
        ASSERT_LE(r.data_offset + r.data_length, static_cast<int32_t>(m.size()));
        str value;
        if (dns_record_text(bytes(m), r, value) && r.type == 5) {
          ASSERT_TRUE(is_valid_dns_name(value));
        }
      }
  }
}

}  // namespace
