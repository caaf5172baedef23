// Branch identifiers and Via parameters. The expected digests were made
// with Python's hashlib over the documented key texts.
#include <gtest/gtest.h>

#include <set>

#include "server/transport/branch_id.h"
#include "tests/server/transport/transport_fixture.h"

namespace {

using transport_test::s;

sip_message message_with(const char* call_id, const char* via, uint32_t cseq, const char* method,
                         const char* cseq_method) {
  sip_message m(str(method), name_addr(str("<sip:a@x>;tag=1")), name_addr(str("<sip:b@x>")), str(call_id),
                str(cseq_method));
  if (*via) m.via.push_back(str(via));
  m.cseq = cseq;
  return m;
}

TEST(BranchIdTest, DigestOfTheKeyText) {
  struct row {
    const char* via;
    uint32_t cseq;
    const char* method;
    const char* digest;
  } rows[] = {
      {"SIP/2.0/UDP 10.0.0.1;branch=z9hG4bK-1f2e", 7, "INVITE", "7710de8d22d4e1a4a60fb2c075647c69"},
      {"", 2, "REGISTER", "0e3c2b66cfc0245eb9751b5e12d0cffa"},
      {"SIP/2.0/UDP 10.0.0.1;branch=", 2, "REGISTER", "0e3c2b66cfc0245eb9751b5e12d0cffa"},
      {"SIP/2.0/UDP 10.0.0.1 branch=z9", 2, "REGISTER", "0e3c2b66cfc0245eb9751b5e12d0cffa"},
      {"SIP/2.0/UDP 10.0.0.1;BRANCH=z9hG4bK-1f2e", 7, "INVITE", "7710de8d22d4e1a4a60fb2c075647c69"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.via);
    EXPECT_EQ(s(branch_id(message_with("a84b4c76e66710", r.via, r.cseq, r.method, r.method))), r.digest);
  }
}

TEST(BranchIdTest, StartLineMethodCountsNotCseqMethodAndAckTakesItsInvitesBranch) {
  sip_message a = message_with("c", "SIP/2.0/UDP h;branch=z9hG4bK-x", 4, "INVITE", "INVITE");
  sip_message b = message_with("c", "SIP/2.0/UDP h;branch=z9hG4bK-x", 4, "INVITE", "ACK");
  EXPECT_EQ(s(branch_id(a)), s(branch_id(b)));
  sip_message ack = message_with("c", "SIP/2.0/UDP h;branch=z9hG4bK-x", 4, "ACK", "ACK");
  EXPECT_NE(s(branch_id(ack)), s(branch_id(a)));
  ack.invite_branch = true;
  EXPECT_EQ(s(branch_id(ack)), s(branch_id(a)));
}

TEST(BranchIdTest, DistinctForDistinctTransactions) {
  std::set<std::string> seen;
  const char* methods[] = {"INVITE", "ACK", "BYE", "OPTIONS"};
  for (int call = 0; call < 50; ++call)
    for (uint32_t cseq = 1; cseq <= 5; ++cseq)
      for (const char* m : methods) {
        std::string id = s(branch_id(message_with(("c" + std::to_string(call)).c_str(), "", cseq, m, m)));
        EXPECT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(id);
      }
  EXPECT_EQ(seen.size(), 50u * 5 * 4);
}

TEST(BranchIdTest, ViaParameterTable) {
  struct row {
    const char* via;
    const char* name;
    const char* value;
  } rows[] = {
      {"SIP/2.0/UDP 10.0.0.1;received=10.0.0.9;rport=5070", "rport", "5070"},
      {"SIP/2.0/UDP 10.0.0.1;received=10.0.0.9;rport=5070", "maddr", ""},
      {"SIP/2.0/UDP 10.0.0.1;received=10.0.0.9;rport=5070", "RECEIVED", "10.0.0.9"},
      {"SIP/2.0/UDP 10.0.0.1;Branch=z9hG4bK-AbC", "branch", "z9hG4bK-AbC"},
      {"SIP/2.0/UDP 10.0.0.1;x=\"a;b=c\";branch=q", "branch", "q"},
      {"SIP/2.0/UDP 10.0.0.1;x=\"a;b=c\"", "x", "a;b=c"},
      {"SIP/2.0/UDP branch=z9", "branch", ""},
      {"", "branch", ""},
      {";;;=;", "branch", ""},
      {"SIP/2.0/UDP h;rport", "rport", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.via) + " " + r.name);
    EXPECT_EQ(s(via_parameter(str(r.via), str(r.name))), r.value);
  }
}

}  // namespace
