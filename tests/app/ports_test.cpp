#include "app/ports.h"

#include <gtest/gtest.h>

#include "control_test_util.h"

using namespace control_test;

namespace {

void add_listener(int32_t kind, bool tls, int port, const str& address, bool gone = false) {
  bound_ports.emplace_back();
  bound_port& p = bound_ports.back();
  p.kind = kind;
  p.tls = tls;
  p.address = address;
  if (gone)
    p.socket = tcp_listener(nullptr);
  else
    p.socket.record->port = port;  // the port the socket was bound to
}

TEST(ListeningPorts, AnswerByKindFamilyAndTls) {
  control_side side;
  const str v4 = loopback4();
  const str other_v4("\x0a\x00\x00\x05", 4);
  const str v6 = str::str_repeat(0, 16);
  add_listener(listener_ftp, false, 21, v4);
  add_listener(listener_http, false, 80, str::str_repeat(0, 4));
  add_listener(listener_http, false, 80, v6);
  add_listener(listener_http, true, 443, str::str_repeat(0, 4));
  add_listener(1, true, 8443, v6);
  add_listener(listener_ldap, false, 2345, v4);
  add_listener(listener_ldap, true, 2346, v6, true);

  struct row {
    const char* what;
    bool secure;
    str address;
    int32_t http;
    const char* http_text;
    const char* ldap;
  };
  const row rows[] = {
      {"IPv4 plain", false, v4, 80, "80", "2345"},
      {"any IPv4 address matches by length", false, other_v4, 80, "80", "2345"},
      {"IPv4 secure", true, other_v4, 443, "443", ""},
      {"IPv6 plain", false, v6, 80, "80", ""},
      {"IPv6 secure: kind 1 counts as web", true, v6, 8443, "8443", "0"},
      {"no address", false, str(), 0, "", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(get_http_port(r.secure, r.address), r.http);
    EXPECT_EQ(text_of(get_http_port_text(r.secure, r.address)), r.http_text);
    EXPECT_EQ(text_of(get_ldap_port(r.secure, r.address)), r.ldap);
  }
}

TEST(ListeningPorts, EntryWhoseSocketIsGoneGivesZero) {
  control_side side;
  add_listener(listener_http, true, 443, loopback4(), true);
  add_listener(listener_http, true, 8443, loopback4());
  EXPECT_EQ(get_http_port(true, loopback4()), 0) << "the first match answers";
  EXPECT_EQ(text_of(get_http_port_text(true, loopback4())), "0");
}

}  // namespace
