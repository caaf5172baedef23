// The configuration messages and the two housekeeping messages as the
// control side builds them: each kind's fields in order, read back field by
// field, and the senders posting exactly the built message.
#include "bus/post_configuration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/post_maintenance.h"
#include "bus/soap_message.h"
#include "bus/soap_tags.h"
#include "tests/support/down_messages.h"
#include "tests/support/test_util.h"

namespace {

struct field {
  int32_t tag;
  std::string value;
  bool operator==(const field& o) const { return tag == o.tag && value == o.value; }
};

std::ostream& operator<<(std::ostream& out, const field& f) { return out << f.tag << "=" << f.value; }

std::vector<field> fields_of(const str& payload) {
  std::vector<field> out;
  str rest = payload;
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(rest, tag, value)) out.push_back({tag, to_std(value)});
  return out;
}

// The message's one outer field: its kind and its inner fields.
std::vector<field> inner_of(const str& message, int32_t& kind) {
  str rest = message;
  str payload;
  kind = -1;
  EXPECT_TRUE(soap_next_tlv(rest, kind, payload));
  EXPECT_TRUE(rest.empty()) << "one outer field";
  return fields_of(payload);
}

struct message_case {
  const char* name;
  str message;
  int32_t kind;
  std::vector<field> fields;
};

TEST(ConfigurationMessages, FieldsInBuildOrder) {
  const message_case cases[] = {
      {"setting", build_setting(str("log_keep"), str("7")), 60, {{85, "log_keep"}, {159, "7"}}},
      {"setting with empty value", build_setting(str("sys_name"), str()), 60, {{85, "sys_name"}, {159, ""}}},
      {"end marker", build_setting(str(setting_end_marker), str("true")), 60,
       {{85, "finished"}, {159, "true"}}},
      {"filter", build_sip_filter(12, str("regs=true watchlist=10.0.0.1")), 77,
       {{43, "12"}, {159, "regs=true watchlist=10.0.0.1"}}},
      {"empty filter still carries its field", build_sip_filter(3, str()), 77, {{43, "3"}, {159, ""}}},
      {"listener add", build_set_listener(str("5"), str("7"), str()), 68, {{19, "5"}, {2, "7"}}},
      {"listener remove", build_set_listener(str("5"), str(), str("7")), 68, {{19, "5"}, {139, "7"}}},
      {"listener both", build_set_listener(str("a@pbx"), str("1"), str("2")), 68,
       {{19, "a@pbx"}, {2, "1"}, {139, "2"}}},
      {"listener neither: the call id alone", build_set_listener(str("5"), str(), str()), 68, {{19, "5"}}},
      {"connection", build_update_socket(str("17"), str("tls:4")), 84, {{19, "17"}, {132, "tls:4"}}},
      {"trunk refresh", build_refresh_trunk_registration(), 41, {}},
      {"reset", build_reset(), 49, {}},
      {"no domains", build_replicate_domains({}), 46, {}},
  };
  for (const message_case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t kind = 0;
    EXPECT_EQ(inner_of(c.message, kind), c.fields);
    EXPECT_EQ(kind, c.kind);
    EXPECT_TRUE(soap_kind_goes_down(kind));
  }
}

// The setting message is written in one buffer; it must be byte for byte
// the nested fields, also where a value is too long for its field.
TEST(ConfigurationMessages, SettingEqualsItsNestedFields) {
  const std::pair<str, str> cases[] = {
      {str("log_keep"), str("7")},
      {str(), str()},
      {str("a"), str::str_repeat('v', 70000)},
      {str("big"), str::str_repeat('v', soap_max_payload - 11)},
      {str("too big"), str::str_repeat('v', soap_max_payload)},
  };
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(to_std(name));
    EXPECT_EQ(build_setting(name, value),
              soap_tlv(60, soap_tlv(85, name) + soap_tlv(159, value)));
  }
}

TEST(ConfigurationMessages, DomainListNestsOneRecordPerDomain) {
  std::vector<domain_names> list = {
      {4, {str("a.example"), str("b.example")}},
      {9, {}},  // no alias rows: the record holds its row id alone
      {11, {str("c.example")}},
  };
  int32_t kind = 0;
  std::vector<field> records = inner_of(build_replicate_domains(list), kind);
  EXPECT_EQ(kind, 46);
  ASSERT_EQ(records.size(), 3u);
  const std::vector<std::vector<field>> want = {
      {{64, "4"}, {6, "a.example"}, {6, "b.example"}},
      {{64, "9"}},
      {{64, "11"}, {6, "c.example"}},
  };
  for (size_t i = 0; i < records.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i].tag, 43);
    EXPECT_EQ(fields_of(from_std(records[i].value)), want[i]);
  }
}

// A value longer than a field can carry is sent empty and the message stays
// readable: the fields after it are still there.
TEST(ConfigurationMessages, OversizedValueKeepsTheMessageReadable) {
  str huge = str::str_repeat('x', soap_max_payload + 1);
  int32_t kind = 0;
  std::vector<field> got = inner_of(build_set_listener(str("5"), str("1"), str("2")), kind);
  ASSERT_EQ(got.size(), 3u);
  got = inner_of(build_update_socket(str("5"), huge), kind);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (field{19, "5"}));
  EXPECT_EQ(got[1], (field{132, ""}));
}

TEST(ConfigurationMessages, SendersPostTheBuiltMessagesInOrder) {
  take_down_messages();
  post_setting(str("a"), str("1"));
  post_sip_filter(2, str("x=y"));
  post_set_listener(str("3"), str("4"), str());
  post_update_socket(str("5"), str("tcp:6"));
  post_refresh_trunk_registration();
  post_reset();
  const std::vector<str> posted = take_down_messages();
  std::vector<std::string> got;
  for (const str& m : posted) got.push_back(soap_text(m));
  EXPECT_EQ(got, (std::vector<std::string>{"60\ta\t1", "77\t2\tx=y", "68\t3\t4", "84\t5\ttcp:6", "41",
                                           "49"}));
  EXPECT_EQ(posted[0], build_setting(str("a"), str("1")));
}

}  // namespace
