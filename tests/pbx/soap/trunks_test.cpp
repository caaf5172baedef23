#include "pbx/soap/trunks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "foundation/encoding.h"
#include "foundation/str_util.h"
#include "mail/notification_standin.h"
#include "server/access_list.h"
#include "tests/support/access_entries.h"
#include "tests/pbx/soap/control_tables.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"
#include "tests/support/soap_fields.h"
#include "tests/support/test_util.h"

namespace {

using namespace trunk_msg;

struct mail {
  int domain;
  int setting;
  std::string subject;
  std::string text;
  std::string extra;
  bool operator==(const mail& o) const {
    return domain == o.domain && setting == o.setting && subject == o.subject && text == o.text && extra == o.extra;
  }
};
std::ostream& operator<<(std::ostream& os, const mail& m) {
  return os << m.domain << "/" << m.setting << "/" << m.subject << "/" << m.text << "/" << m.extra;
}

std::vector<mail> mails;

class trunk_handlers : public control_tables {
 protected:
  void SetUp() override {
    control_tables::SetUp();
    mails.clear();
    access_lists_clear();
    system_notification_observer = [](const system_notification& n) {
      mails.push_back({n.domain, n.setting, to_std(n.subject), to_std(n.text), to_std(n.extra)});
    };
  }
  void TearDown() override {
    system_notification_observer = nullptr;
    access_lists_clear();
    control_tables::TearDown();
  }
};

TEST_F(trunk_handlers, StatusTable) {
  struct Case {
    const char* name;
    const char* send_email;
    const char* stored_status;
    soap_field_list fields;  // besides tag 146
    std::string status, minor, staadr;
    std::vector<mail> sent;
  } cases[] = {
      {"unchanged status and addresses writes and mails nothing", "all", "200 OK",
       {{tag_packet, "200 OK"}, {tag_detail, "old-minor"}, {tag_address, "1.1.1.1"}},
       "200 OK", "old-minor", "1.1.1.1", {}},
      {"unchanged status, still the metrics mail", "metrics", "200 OK",
       {{tag_packet, "200 OK"}, {tag_detail, "old-minor"}, {tag_address, "1.1.1.1"}, {tag_comment, "m1"}},
       "200 OK", "old-minor", "1.1.1.1", {{3, reg_email_trunk_change, "Registration Metrics for trunk Main", "m1", ""}}},
      {"unchanged status, new detail and addresses in arrival order", "true", "200 OK",
       {{tag_packet, "200 OK"}, {tag_detail, "900 s"}, {tag_address, "2.2.2.2"}, {tag_address, "1.1.1.1"}},
       "200 OK", "900 s", "2.2.2.2 1.1.1.1", {}},
      {"new status with all: the change first, then the metrics", "all", "200 OK",
       {{tag_packet, "403 Forbidden"}, {tag_detail, "retry"}, {tag_comment, "m2"}},
       "403 Forbidden", "retry", "",
       {{3, reg_email_trunk_change, "Status change on trunk Main",
         "Trunk Main (ID) changed to \"403 Forbidden\" (retry). This is a notification email. Do not reply.",
         ""},
        {3, reg_email_trunk_change, "Registration Metrics for trunk Main", "m2", ""}}},
      {"new status without detail, true sends no metrics", "true", "",
       {{tag_packet, "200 OK"}, {tag_comment, "m3"}},
       "200 OK", "", "",
       {{3, reg_email_trunk_change, "Status change on trunk Main",
         "Trunk Main (ID) changed to \"200 OK\". This is a notification email. Do not reply.", ""}}},
      {"empty status keeps the stored one", "true", "200 OK",
       {{tag_detail, "d"}, {tag_address, "3.3.3.3"}},
       "200 OK", "d", "3.3.3.3",
       {{3, reg_email_trunk_change, "Status change on trunk Main",
         "Trunk . This is a notification email. Do not reply.", ""}}},
      {"no mails without send_email", "", "",
       {{tag_packet, "200 OK"}, {tag_comment, "m"}}, "200 OK", "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trunks.clear();
    mails.clear();
    int32_t id = add_row(trunks, {{"name", "Main"}, {"domain", "3"}, {"send_email", c.send_email},
                                  {"status", c.stored_status}, {"minor", "old-minor"}, {"staadr", "1.1.1.1"}});
    soap_field_list fields = {{tag_trunk, std::to_string(id)}};
    fields.insert(fields.end(), c.fields.begin(), c.fields.end());
    process_trunk_status(soap_payload(fields));
    EXPECT_EQ(cell(trunks, id, "status"), c.status);
    EXPECT_EQ(cell(trunks, id, "minor"), c.minor);
    EXPECT_EQ(cell(trunks, id, "staadr"), c.staadr);
    std::vector<mail> expected = c.sent;
    for (mail& m : expected) {
      size_t at = m.text.find("(ID)");
      if (at != std::string::npos) m.text.replace(at, 4, "(" + std::to_string(id) + ")");
      // The change mail's body is word-wrapped like every notification text.
      if (m.subject.rfind("Status change", 0) == 0) m.text = to_std(wrap_lines(from_std(m.text), 72));
    }
    EXPECT_EQ(mails, expected);
  }
}

TEST_F(trunk_handlers, StatusChangeIsLoggedAndUnknownTrunkIgnored) {
  log_capture capture;
  log_levels levels({log_cat_trunk}, 9);
  int32_t id = add_row(trunks, {{"name", "Main"}, {"status", "200 OK"}, {"send_email", "all"}});
  process_trunk_status(soap_payload({{tag_trunk, std::to_string(id)}, {tag_packet, "408 Timeout"}}));
  EXPECT_TRUE(has_line(capture, log_cat_trunk, 2,
                       "Trunk status Main (" + std::to_string(id) + ") changed to \"408 Timeout\""));
  mails.clear();
  process_trunk_status(soap_payload({{tag_trunk, "999"}, {tag_packet, "200 OK"}, {tag_comment, "m"}}));
  process_trunk_status(soap_payload({{tag_trunk, "x"}, {tag_packet, "200 OK"}}));
  EXPECT_TRUE(mails.empty());
  EXPECT_EQ(trunks.row_count(), 1);
}

TEST_F(trunk_handlers, AdminEmailTable) {
  struct Case {
    const char* name;
    soap_field_list fields;
    std::vector<mail> sent;
    uint32_t rtp, call;
  } cases[] = {
      {"RTP time-out, counted",
       {{tag_record_type, "email_rtp_timeout"}, {tag_domain_id, "4"}, {tag_subject, "RTP timeout"}, {tag_body, "b"},
        {tag_attachment, "a"}},
       {{4, reg_email_rtp_timeout, "RTP timeout", "b", "a"}}, 1, 0},
      {"call time-out, counted", {{tag_record_type, "email_call_timeout"}, {tag_subject, "s"}},
       {{0, reg_email_call_timeout, "s", "", ""}}, 0, 1},
      {"other types are not counted", {{tag_record_type, "email_cpu_limit"}, {tag_domain_id, "x"}},
       {{0, reg_email_cpu_limit, "", "", ""}}, 0, 0},
      {"no type", {{tag_subject, "s"}}, {}, 0, 0},
      {"unknown type", {{tag_record_type, "email_nonsense"}}, {}, 0, 0},
      {"a setting that is no notification type", {{tag_record_type, "port_begin"}}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mails.clear();
    rtp_timeout_notifications = 0;
    call_timeout_notifications = 0;
    soap_admin_email(soap_payload(c.fields));
    EXPECT_EQ(mails, c.sent);
    EXPECT_EQ(rtp_timeout_notifications, c.rtp);
    EXPECT_EQ(call_timeout_notifications, c.call);
  }
}

TEST_F(trunk_handlers, TrustedAddressTable) {
  const std::string v4 = to_std(address_of("192.0.2.1"));
  const std::string v6 = to_std(address_of("2001:db8::1"));
  struct Case {
    const char* name;
    soap_field_list fields;
    bool added;
    int32_t bits, port, list, duration;
    std::string comment;
  } cases[] = {
      {"every field",
       {{tag_address, v4}, {tag_prefix_bits, "48"}, {tag_port, "5060"}, {tag_access_list, "1"},
        {tag_max_duration, "60"}, {tag_comment, "Trunk T"}},
       true, 48, 5060, 1, 60, "Trunk T"},
      {"network without port and duration", {{tag_address, v6}, {tag_prefix_bits, "64"}, {tag_access_list, "2"}},
       true, 64, 0, 2, 0, ""},
      {"address of a wrong length", {{tag_address, "abc"}, {tag_prefix_bits, "24"}, {tag_access_list, "1"}},
       false, 0, 0, 0, 0, ""},
      {"more bits than address and port", {{tag_address, v4}, {tag_prefix_bits, "49"}, {tag_access_list, "1"}},
       false, 0, 0, 0, 0, ""},
      {"no prefix length would cover every address", {{tag_address, v4}, {tag_access_list, "1"}},
       false, 0, 0, 0, 0, ""},
      {"not a SIP list", {{tag_address, v4}, {tag_prefix_bits, "32"}, {tag_access_list, "3"}},
       false, 0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    access_lists_clear();
    process_trusted_address(soap_payload(c.fields));
    const std::vector<listed_access_entry> entries = listed_access_entries();
    ASSERT_EQ(entries.size(), c.added ? 1u : 0u);
    if (!c.added) continue;
    EXPECT_EQ(entries[0].bits, c.bits);
    EXPECT_EQ(entries[0].port, c.port);
    EXPECT_EQ(entries[0].list, c.list);
    EXPECT_EQ(entries[0].duration, c.duration);
    EXPECT_EQ(to_std(entries[0].comment), c.comment);
    EXPECT_TRUE(entries[0].permit);
  }
}

std::string pem_of(const std::string& der) {
  return "-----BEGIN CERTIFICATE-----\r\n" + to_std(base64_encode(from_std(der), 16)) +
         "\r\n-----END CERTIFICATE-----\r\n";
}

TEST_F(trunk_handlers, RejectedCertificateIsListedOnce) {
  log_capture capture;
  log_levels levels({log_cat_tls}, 9);
  const std::string pem = pem_of("\x30\x03\x02\x01\x05");
  auto post = [&](const char* subject, const char* type, const std::string& text) {
    process_rejected_certificate(
        soap_payload({{tag_subject, subject}, {tag_record_type, type}, {tag_certificate, text}}));
  };
  post("CN=a", "sip", pem);
  ASSERT_EQ(certificates.row_count(), 1);
  int32_t row = certificates.first();
  EXPECT_EQ(cell(certificates, row, "public"), pem);
  EXPECT_EQ(cell(certificates, row, "subject"), "CN=a");
  EXPECT_EQ(cell(certificates, row, "type"), "sip");
  EXPECT_TRUE(has_line(capture, log_cat_tls, 6,
                       "Adding rejected certificate for CN=a to the certificate list for manual approval"));
  post("CN=a", "sip", pem);  // already listed
  EXPECT_EQ(certificates.row_count(), 1);
  post("CN=a", "https", pem);  // same subject, other kind
  EXPECT_EQ(certificates.row_count(), 2);
  post("CN=b", "sip", "not a certificate");
  post("CN=c", "sip", "-----BEGIN CERTIFICATE-----\r\n\r\n-----END CERTIFICATE-----\r\n");
  EXPECT_EQ(certificates.row_count(), 2);
  EXPECT_TRUE(has_line(capture, log_cat_tls, 4, "Rejected certificate for CN=b is not a PEM certificate"));
}

TEST_F(trunk_handlers, GarbageNeverCrashes) {
  add_row(trunks, {{"name", "T"}, {"send_email", "all"}});
  for (const str& payload : garbage_payloads()) {
    soap_admin_email(payload);
    process_trusted_address(payload);
    process_rejected_certificate(payload);
    process_trunk_status(payload);
  }
  EXPECT_EQ(certificates.row_count(), 0);
  for (const listed_access_entry& e : listed_access_entries()) {
    const int32_t n = e.address.length();
    EXPECT_TRUE(n == 4 || n == 16);
  }
}

}  // namespace
