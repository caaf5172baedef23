#include "foundation/ip_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/transport_type.h"
#include "tests/support/python_peer.h"
#include "tests/support/test_util.h"

namespace {

str bytes(std::initializer_list<int> list) {
  std::string b;
  for (int v : list) b.push_back(static_cast<char>(v));
  return str(b.data(), static_cast<int32_t>(b.size()));
}

std::string hex_of(const str& s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (int32_t i = 0; i < s.length(); i++) {
    out.push_back(digits[s.at(i) >> 4]);
    out.push_back(digits[s.at(i) & 15]);
  }
  return out;
}

TEST(IpAddressParse, TextsGiveTheDocumentedBytes) {
  struct {
    const char* text;
    const char* expect;  // inet_pton text
  } cases[] = {
      {"192.168.1.1", "192.168.1.1"},
      {"[192.168.1.1]", "192.168.1.1"},
      {"192.168.1", "192.168.1.0"},
      {"10.1", "10.1.0.0"},
      {"", "0.0.0.0"},
      {"host.example", "0.0.0.0"},
      {"garbage", "0.0.0.0"},
      {"300.1.2.3", "44.1.2.3"},
      {"1..2.3", "1.2.3.0"},  // runs of dots count as one separator
      {" 7.8.9.10", "7.8.9.10"},
      {"1.2.3.4:5060", "1.2.3.4"},  // the ":" after the first "." keeps it IPv4
      {"fe80::1", "fe80::1"},
      {"::1", "::1"},
      {"::", "::"},
      {"1::", "1::"},
      {"[2001:db8::1]", "2001:db8::1"},
      {"::ffff:1", "::ffff:1"},
      {"2001:db8::8:800:200c:417a", "2001:db8::8:800:200c:417a"},
      {"2001:DB8::ABCD", "2001:db8::abcd"},
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
      {"::ffff:1.2.3.4", "::ffff:102:304"},
      {"[::1]", "::1"},
      // "::" for a single zero group at either end, as written for such addresses.
      {"::1:2:3:4:5:6:7", "0:1:2:3:4:5:6:7"},
      {"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},
      {"1:2:3::4:5:6:7", "1:2:3:0:4:5:6:7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(hex_of(parse_ip_adr(str(c.text))), hex_of(address_of(c.expect)));
  }
}

// IPv6 text is an address only when inet_pton takes it too; every other
// text gives no address, never one of another length.
TEST(IpAddressParse, Ipv6TextsAgreeWithInetPton) {
  struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"1::::::::1", false},  // more than eight groups
      {"[1::::::::1]", false},
      {"a01:203::::::::1", false},
      {"1:2:3:4:5:6:7:8:9", false},
      {"::1:2:3:4:5:6:7:8", false},  // "::" must stand for at least one group
      {"1:2:3:4:5:6:7:8::", false},
      {"1::2::3", false},  // two "::"
      {"::1::", false},
      {":::", false},
      {"1:::2", false},
      {"12345::1", false},  // a group of five hex digits
      {"::fffff", false},
      {"0000:0000::00000", false},
      {"1:2:3", false},  // too few groups without "::"
      {":1::", false},   // a lone colon at either end
      {"1::2:", false},
      {"1:", false},
      {":1", false},
      {"g::1", false},
      {"1::g", false},
      {"fe80::1%eth0", false},
      {"::1 ", false},
      {" ::1", false},
      {"::-1", false},
      {"::1.2.3.4.5", false},  // a dotted quad: four decimal fields, last only
      {"::1.2.3", false},
      {"::1.2.3.4:1", false},
      {"1:2:1.2.3.4:3:4:5:6", false},
      {"1:2:3:4:5:6:7:1.2.3.4", false},
      {"::01.2.3.4", false},
      {"::256.1.1.1", false},
      {"::1.2.3.04", false},
      {"::1.2..3", false},
      {"::a.2.3.4", false},
      {"::1234.1.1.1", false},
      {"::", true},
      {"[::1]", true},
      {"::0:0", true},
      {"ABCD::ef", true},
      {"1:2:3:4:5:6:7:8", true},
      {"::1:2:3:4:5:6:7", true},
      {"1:2:3:4:5:6:7::", true},
      {"0001:02:003:0004::", true},
      {"::1.2.3.4", true},
      {"::ffff:255.255.255.255", true},
      {"1:2:3:4:5:6:1.2.3.4", true},
      {"1::5:6:0.0.0.0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string bare = c.text;
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    unsigned char peer[16];
    bool peer_valid = inet_pton(AF_INET6, bare.c_str(), peer) == 1;
    ASSERT_EQ(peer_valid, c.valid) << "the table disagrees with inet_pton";
    str parsed = parse_ip_adr(str(c.text));
    if (c.valid) {
      EXPECT_EQ(hex_of(parsed), hex_of(str(peer, 16)));
    } else {
      EXPECT_TRUE(parsed.empty()) << hex_of(parsed);
    }
  }
  // Very many groups must not overrun anything.
  std::string many(5000, ':');
  EXPECT_TRUE(parse_ip_adr(str(many.data(), static_cast<int32_t>(many.size()))).empty());
  std::string groups;
  for (int i = 0; i < 3000; i++) groups += "ab:";
  groups += "1";
  EXPECT_TRUE(parse_ip_adr(str(groups.c_str())).empty());
}

TEST(IpAddressText, AddressesPrintAsDocumented) {
  struct {
    str address;
    bool brackets;
    const char* expect;
  } cases[] = {
      {address_of("10.0.0.1"), true, "10.0.0.1"},
      {address_of("255.255.255.255"), false, "255.255.255.255"},
      {address_of("::1"), true, "[::1]"},
      {address_of("::1"), false, "::1"},
      {address_of("::"), false, "::"},
      {address_of("2001:db8::1:0:0:1"), false, "2001:db8::1:0:0:1"},
      {address_of("2001:db8:0:1:1:1:1:1"), false, "2001:db8::1:1:1:1:1"},  // one zero group too
      {address_of("1:0:0:2:0:0:0:3"), false, "1:0:0:2::3"},
      {address_of("1:0:0:2:0:0:3:4"), false, "1::2:0:0:3:4"},
      {address_of("1:2:3:4:5:6:7:8"), false, "1:2:3:4:5:6:7:8"},
      {address_of("fe80::"), false, "fe80::"},
      {bytes({1, 2, 3, 4, 5}), false, "0.0.0.0"},
      {str(), true, "0.0.0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expect);
    EXPECT_EQ(to_std(ip_adr_to_string(c.address, c.brackets)), c.expect);
  }
  EXPECT_EQ(to_std(ipv6_groups_text(address_of("2001:0db8::1"))), "2001:db8:0:0:0:0:0:1");
  EXPECT_EQ(to_std(ipv6_groups_text(bytes({0x0d, 0xb8, 0x01}))), "db8:100");
  EXPECT_EQ(to_std(ipv6_groups_text(str())), "");
}

TEST(IpEndpoint, TextCompareAndEmpty) {
  ip_endpoint v4(address_of("10.0.0.1"), 5060);
  ip_endpoint v6(address_of("2001:db8::1"), 5061);
  EXPECT_EQ(to_std(v4.to_string()), "10.0.0.1:5060");
  EXPECT_EQ(to_std(v6.to_string()), "[2001:db8::1]:5061");
  EXPECT_EQ(to_std(ip_endpoint().to_string()), "0.0.0.0:0");

  EXPECT_TRUE(v4 != ip_endpoint(address_of("10.0.0.1"), 5061));
  EXPECT_FALSE(v4 != ip_endpoint(address_of("10.0.0.1"), 5060));
  ip_endpoint none;
  ip_endpoint copy(none);
  EXPECT_FALSE(none != copy);
  // 4 zero bytes and 16 zero bytes are different addresses.
  EXPECT_TRUE(ip_endpoint(address_of("0.0.0.0"), 1) != ip_endpoint(address_of("::"), 1));

  EXPECT_TRUE(ip_endpoint(address_of("10.0.0.1"), 0).empty());
  EXPECT_TRUE(ip_endpoint(str(), 5060).empty());
  EXPECT_FALSE(v4.empty());
  ip_endpoint cleared = v6;
  cleared.clear();
  EXPECT_TRUE(cleared.empty());
  EXPECT_EQ(cleared.port, 0);
  ip_endpoint assigned;
  assigned.assign(v6);
  EXPECT_FALSE(assigned != v6);

  transport_type udp{1}, tls{3}, none_type{0};
  EXPECT_EQ(to_std(transport_endpoint_to_string(udp, v4)), "udp:10.0.0.1:5060");
  EXPECT_EQ(to_std(transport_endpoint_to_string(tls, v6)), "tls:[2001:db8::1]:5061");
  EXPECT_EQ(to_std(transport_endpoint_to_string(none_type, v4)), ":10.0.0.1:5060");
}

TEST(IpEndpoint, SocketAddresses) {
  sockaddr_in a = ip_endpoint(address_of("192.0.2.7"), 5060).to_sockaddr_in();
  EXPECT_EQ(a.sin_family, AF_INET);
  EXPECT_EQ(ntohs(a.sin_port), 5060);
  EXPECT_EQ(ntohl(a.sin_addr.s_addr), 0xc0000207u);
  EXPECT_EQ(ip_endpoint(str(), 1).to_sockaddr_in().sin_addr.s_addr, 0u);
  // A short address is not read past its end.
  EXPECT_EQ(ntohl(ip_endpoint(bytes({9, 9}), 1).to_sockaddr_in().sin_addr.s_addr), 0x09090000u);

  sockaddr_in6 b = ip_endpoint(address_of("2001:db8::5"), 443).to_sockaddr_in6();
  EXPECT_EQ(b.sin6_family, AF_INET6);
  EXPECT_EQ(ntohs(b.sin6_port), 443);
  EXPECT_EQ(b.sin6_addr.s6_addr[0], 0x20);
  EXPECT_EQ(b.sin6_addr.s6_addr[15], 5);
  sockaddr_in6 c = ip_endpoint(address_of("10.0.0.1"), 1).to_sockaddr_in6();
  for (int i = 0; i < 16; i++) EXPECT_EQ(c.sin6_addr.s6_addr[i], 0);
}

TEST(IpAddressTests, LiteralsAndHostNames) {
  struct {
    const char* text;
    bool dotted_quad;
    bool host_name;
  } cases[] = {
      {"10.0.0.1", true, false},
      {"192.168.0.1", true, false},
      {"10.0.0", false, true},
      {"10.0.0.256", false, true},
      {"10.0.0.1.5", false, true},
      {"a.b.c.d", false, true},
      {"1.2.3", false, true},
      {"1.2.3.4.5", false, true},
      {"1..2.3.4", true, false},  // runs of dots are one separator
      {"::1", false, false},
      {"fe80::1", false, false},
      {"[2001:db8::1]", false, false},
      {"[x]", false, false},  // any bracketed text counts as a literal
      {"host.example", false, true},
      {"host:5060", false, true},
      {"abc:def", false, true},  // one colon is not enough for IPv6
      {"", false, true},
      // Numbers that only fit after 32-bit wrap-around are not address bytes.
      {"4294967297.0.0.1", false, true},
      {"99999999999.0.0.1", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_dotted_quad(str(c.text)), c.dotted_quad);
    EXPECT_EQ(is_host_name(str(c.text)), c.host_name);
  }
}

TEST(IpAddressTests, PrivateAddresses) {
  struct {
    str address;
    bool is_private;
  } cases[] = {
      {address_of("172.15.0.1"), false},  {address_of("172.16.0.1"), true},
      {address_of("172.31.255.255"), true}, {address_of("172.32.0.1"), false},
      {address_of("127.0.0.1"), false},   {address_of("100.64.0.1"), false},
      {address_of("10.255.0.1"), true},   {address_of("192.168.7.7"), true},
      {address_of("192.169.0.1"), false}, {address_of("169.254.1.1"), true},
      {address_of("0.0.0.0"), true},      {address_of("255.255.255.255"), true},
      {address_of("8.8.8.8"), false},     {str(), true},
      {bytes({10}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_std(ip_adr_to_string(c.address, false)));
    EXPECT_EQ(is_private_ip(c.address), c.is_private);
  }
}

TEST(IpAddressTests, HasLine) {
  str sdp("v=0\r\na=sendonly\na=rtcp-mux\ra=end");
  EXPECT_TRUE(has_line(sdp, str("a=sendonly")));
  EXPECT_TRUE(has_line(sdp, str("a=rtcp-mux")));
  EXPECT_TRUE(has_line(sdp, str("a=end")));
  EXPECT_TRUE(has_line(sdp, str("v=0")));
  EXPECT_FALSE(has_line(sdp, str("a=send")));
  EXPECT_FALSE(has_line(str(), str("")));
  EXPECT_FALSE(has_line(sdp, str("a=sendonly\r\n")));
}

// The reference: python3's ipaddress module reads and writes the same
// addresses. Random addresses (with long and short zero runs), written in
// every form python accepts, must parse to python's bytes; our text must read
// back in python to the same bytes and equal python's text except where the
// two compress differently (we compress a single zero group too).
class IpAddressPython : public ::testing::Test {
 protected:
  std::vector<std::string> run(const std::string& script, const std::string& input) {
    int status = -1;
    std::string out = python_peer::script_output(script, input, "", &status);
    EXPECT_EQ(status, 0);
    return lines_of(out);
  }
};

TEST_F(IpAddressPython, ParsingAndPrintingAgreeWithPython) {
  const char* script = R"PY(
import ipaddress, random
r = random.Random(20240611)
def forms6(a):
    out = {a.exploded, a.compressed, a.compressed.upper(), a.exploded.upper()}
    groups = a.exploded.split(':')
    out.add(':'.join(g.lstrip('0') or '0' for g in groups))
    out.add('[' + a.compressed + ']')
    return out
for n in range(3000):
    kind = r.randrange(6)
    if kind == 0:
        a = ipaddress.IPv4Address(r.getrandbits(32))
        texts = {str(a), '[' + str(a) + ']'}
    else:
        g = [r.getrandbits(16) if r.random() < 0.5 else r.choice([0, 0, 1, 0xffff]) for _ in range(8)]
        if kind == 2:
            s = r.randrange(8); l = r.randrange(1, 9 - s)
            for i in range(s, s + l): g[i] = 0
        if kind == 4:
            g[r.choice([0, 7, r.randrange(8)])] = 0
        if kind == 3:
            g = [0, 0, 0, 0, 0, 0xffff, r.getrandbits(16), r.getrandbits(16)]
        a = ipaddress.IPv6Address(b''.join(x.to_bytes(2, 'big') for x in g))
        texts = forms6(a)
    for t in sorted(texts):
        print('%s\t%s\t%s' % (t, a.packed.hex(), a.compressed))
)PY";
  std::vector<std::string> lines = run(script, "");
  ASSERT_GT(lines.size(), 6000u);
  std::string ours;  // our text of every address, read back by python below
  std::vector<std::string> packed_list;
  int compared_text = 0;
  for (const std::string& l : lines) {
    size_t t1 = l.find('\t'), t2 = l.find('\t', t1 + 1);
    std::string text = l.substr(0, t1), packed = l.substr(t1 + 1, t2 - t1 - 1),
                python_text = l.substr(t2 + 1);
    SCOPED_TRACE(text);
    str binary = parse_ip_adr(str(text.c_str()));
    ASSERT_EQ(hex_of(binary), packed);
    if (binary.length() == 4 && text[0] != '[') {
      EXPECT_TRUE(is_dotted_quad(str(text.c_str())));
    }
    EXPECT_FALSE(is_host_name(str(text.c_str())));
    std::string mine = to_std(ip_adr_to_string(binary, false));
    // python compresses only runs of two or more zero groups.
    bool single_zero_run = false;
    if (binary.length() == 16) {
      int best = 0;
      for (int g = 0; g < 8;) {
        int s = g;
        while (g < 8 && binary.at(2 * g) == 0 && binary.at(2 * g + 1) == 0) g++;
        if (g - s > best) best = g - s;
        if (g == s) g++;
      }
      single_zero_run = best == 1;
    }
    bool comparable = binary.length() == 4 ||
                      (!single_zero_run && python_text.find('.') == std::string::npos);
    if (comparable) {
      EXPECT_EQ(mine, python_text);
      compared_text++;
    }
    EXPECT_EQ(hex_of(parse_ip_adr(str(mine.c_str()))), packed) << mine;
    ours += mine + "\n";
    packed_list.push_back(packed);
  }
  EXPECT_GT(compared_text, 3000);
  std::vector<std::string> back = run(
      "import sys, ipaddress\nfor l in sys.stdin:\n    print(ipaddress.ip_address(l.strip()).packed.hex())\n",
      ours);
  ASSERT_EQ(back.size(), packed_list.size());
  for (size_t i = 0; i < back.size(); i++) EXPECT_EQ(back[i], packed_list[i]) << i;
}

TEST_F(IpAddressPython, DottedQuadAgreesWithPythonOnPlainTexts) {
  // Random texts of digits and dots (and a few other bytes). Texts where the
  // two differ on purpose are left out: fields with leading zeros (python
  // refuses them) and empty fields (runs of dots count as one separator here).
  const char* script = R"PY(
import ipaddress, random, sys
r = random.Random(7)
alphabet = '0123456789' * 3 + '....' + 'a- :'
for n in range(20000):
    if r.random() < 0.5:
        t = '.'.join(str(r.choice([r.randrange(256), r.randrange(1000)])) for _ in range(r.choice([3, 4, 4, 4, 5])))
    else:
        t = ''.join(r.choice(alphabet) for _ in range(r.randrange(1, 16)))
    fields = t.split('.')
    if any(f == '' or (len(f) > 1 and f[0] == '0') or f.strip() != f or '-' in f for f in fields):
        continue
    try:
        ipaddress.IPv4Address(t); ok = 1
    except ValueError:
        ok = 0
    print('%s\t%d' % (t, ok))
)PY";
  std::vector<std::string> lines = run(script, "");
  ASSERT_GT(lines.size(), 5000u);
  int valid = 0;
  for (const std::string& l : lines) {
    size_t tab = l.rfind('\t');
    std::string text = l.substr(0, tab);
    bool ok = l.substr(tab + 1) == "1";
    valid += ok;
    SCOPED_TRACE(text);
    EXPECT_EQ(is_dotted_quad(str(text.c_str())), ok);
    if (text.find(':') == std::string::npos) {
      EXPECT_EQ(is_host_name(str(text.c_str())), !ok);
    }
  }
  EXPECT_GT(valid, 500);
}

TEST_F(IpAddressPython, Ipv6ReadingAgreesWithPythonOnDamagedTexts) {
  // Valid IPv6 texts (some with a dotted tail) with a few random edits: python
  // decides which are still addresses, and for those the bytes must match.
  const char* script = R"PY(
import ipaddress, random
r = random.Random(29)
pieces = [':', '::', '.', '0', '1', 'f', 'F', '00000', '255', '256', '01', 'g', ':1', '1.2.3.4']
for n in range(20000):
    g = [r.getrandbits(16) if r.random() < 0.5 else 0 for _ in range(8)]
    a = ipaddress.IPv6Address(b''.join(x.to_bytes(2, 'big') for x in g))
    t = r.choice([a.compressed, a.exploded])
    if r.random() < 0.3:
        t = t.rsplit(':', 2)[0] + ':' + str(ipaddress.IPv4Address(r.getrandbits(32)))
    for _ in range(r.randrange(4)):
        i = r.randrange(len(t) + 1)
        k = r.randrange(3)
        if k == 0:
            t = t[:i] + r.choice(pieces) + t[i:]
        elif k == 1:
            t = t[:i] + t[i + 1:]
        else:
            t = t[:i] + t[i:i + 5] + t[i:]
    colon, dot = t.find(':'), t.find('.')
    if colon < 0 or (0 <= dot < colon):
        continue
    try:
        packed = ipaddress.IPv6Address(t).packed.hex()
    except ValueError:
        packed = ''
    print('%s\t%s' % (t, packed))
)PY";
  std::vector<std::string> lines = run(script, "");
  ASSERT_GT(lines.size(), 15000u);
  int valid = 0, invalid = 0;
  for (const std::string& l : lines) {
    size_t tab = l.rfind('\t');
    std::string text = l.substr(0, tab), packed = l.substr(tab + 1);
    SCOPED_TRACE(text);
    EXPECT_EQ(hex_of(parse_ip_adr(str(text.c_str()))), packed);
    (packed.empty() ? invalid : valid)++;
  }
  EXPECT_GT(valid, 2000);
  EXPECT_GT(invalid, 2000);
}

TEST_F(IpAddressPython, HostNameTestAgreesWithPythonOnIpv6Texts) {
  // Texts of hex digits and colons: python's reading decides which are IPv6
  // literals. Ours is looser (any two colons among hex digits), so it may only
  // err towards "literal", never call a real literal a host name.
  const char* script = R"PY(
import ipaddress, random
r = random.Random(11)
for n in range(5000):
    t = ''.join(r.choice('0123456789abcdefABCDEF:::g') for _ in range(r.randrange(1, 40)))
    try:
        ipaddress.IPv6Address(t); ok = 1
    except ValueError:
        ok = 0
    print('%s\t%d' % (t, ok))
)PY";
  std::vector<std::string> lines = run(script, "");
  ASSERT_GT(lines.size(), 4000u);
  for (const std::string& l : lines) {
    size_t tab = l.rfind('\t');
    std::string text = l.substr(0, tab);
    if (l.substr(tab + 1) == "1") {
      SCOPED_TRACE(text);
      EXPECT_FALSE(is_host_name(str(text.c_str())));
    }
  }
}

}  // namespace
