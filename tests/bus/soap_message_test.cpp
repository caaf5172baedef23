#include "bus/soap_message.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string bytes(const str& s) { return std::string(s.data(), s.length()); }
str make(const std::string& s) { return str(s.data(), static_cast<int32_t>(s.size())); }

TEST(SoapMessage, BuildersWriteTagLengthAndPayload) {
  struct Case {
    const char* name;
    str field;
    std::string expected;
  } cases[] = {
      {"empty payload", soap_tlv(5, str()), std::string("\x05\x00\x00\x00", 4)},
      {"two bytes", soap_tlv(19, str("12")), std::string("\x13\x00\x00\x02" "12", 6)},
      {"negative int", soap_tlv_int(19, -1), std::string("\x13\x00\x00\x02-1", 6)},
      {"zero", soap_tlv_int(1, 0), std::string("\x01\x00\x00\x01" "0", 5)},
      {"unsigned max", soap_tlv_unsigned(7, 4294967295u), std::string("\x07\x00\x00\x0a" "4294967295", 14)},
      {"true", soap_tlv_bool(3, true), std::string("\x03\x00\x00\x04true", 8)},
      {"false", soap_tlv_bool(3, false), std::string("\x03\x00\x00\x05" "false", 9)},
      {"tag 256 is 0", soap_tlv(256, str("a")), std::string("\x00\x00\x00\x01" "a", 5)},
      {"tag 171", soap_tlv(171, str()), std::string("\xab\x00\x00\x00", 4)},
      {"cstr", soap_tlv_cstr(9, "xy"), std::string("\x09\x00\x00\x02xy", 6)},
      {"null cstr", soap_tlv_cstr(9, nullptr), std::string("\x09\x00\x00\x00", 4)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bytes(c.field), c.expected);
  }
}

TEST(SoapMessage, LengthBytesAreBigEndian) {
  str big = soap_tlv(1, str::str_repeat('x', 65536));
  EXPECT_EQ(bytes(big.substr(0, 4)), std::string("\x01\x01\x00\x00", 4));
  str mid = soap_tlv(1, str::str_repeat('x', 300));
  EXPECT_EQ(bytes(mid.substr(0, 4)), std::string("\x01\x00\x01\x2c", 4));
  str top = soap_tlv(2, str::str_repeat('y', soap_max_payload));
  EXPECT_EQ(top.length(), soap_max_payload + 4);
  EXPECT_EQ(bytes(top.substr(0, 4)), std::string("\x02\xff\xff\xff", 4));
}

TEST(SoapMessage, TooLongPayloadIsSentEmptyNotTruncatedIntoGarbage) {
  str field = soap_tlv(4, str::str_repeat('z', soap_max_payload + 1));
  EXPECT_EQ(bytes(field), std::string("\x04\x00\x00\x00", 4));
  str msg = field + soap_tlv(5, str("ok"));
  int32_t tag = -1;
  str value;
  ASSERT_TRUE(soap_next_tlv(msg, tag, value));
  EXPECT_EQ(tag, 4);
  ASSERT_TRUE(soap_next_tlv(msg, tag, value));
  EXPECT_EQ(tag, 5);
  EXPECT_EQ(bytes(value), "ok");
}

TEST(SoapMessage, ParserTakesFieldsAndToleratesCutInput) {
  struct Case {
    const char* name;
    std::string input;
    int32_t tag;
    std::string value;
    std::string rest;
  } cases[] = {
      {"two bytes", std::string("\x3c\x00", 2), 60, "", ""},
      {"one byte", std::string("\x07", 1), 7, "", ""},
      {"length past end", std::string("\x05\x00\x00\x0a\x41\x42", 6), 5, "AB", ""},
      {"two fields", std::string("\x01\x00\x00\x01" "a\x02\x00\x00\x00", 9), 1, "a", std::string("\x02\x00\x00\x00", 4)},
      {"tag 171 unsigned", std::string("\xab\x00\x00\x00", 4), 171, "", ""},
      {"header only, long length", std::string("\x09\xff\xff\xff", 4), 9, "", ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    str m = make(c.input);
    int32_t tag = -1;
    str value("unchanged");
    ASSERT_TRUE(soap_next_tlv(m, tag, value));
    EXPECT_EQ(tag, c.tag);
    EXPECT_EQ(bytes(value), c.value);
    EXPECT_EQ(bytes(m), c.rest);
  }
  str empty;
  int32_t tag = 42;
  str value("kept");
  EXPECT_FALSE(soap_next_tlv(empty, tag, value));
  EXPECT_EQ(tag, 42);
  EXPECT_EQ(bytes(value), "kept");
}

TEST(SoapMessage, NestedFieldsRoundTrip) {
  str inner = soap_tlv(4, str("\x7f\x00\x00\x01", 4)) + soap_tlv_int(101, 5060);
  str msg = soap_tlv(38, soap_tlv(134, inner) + soap_tlv(19, str("abc")));
  int32_t kind = 0;
  str payload;
  ASSERT_TRUE(soap_next_tlv(msg, kind, payload));
  EXPECT_EQ(kind, 38);
  EXPECT_TRUE(msg.empty());
  int32_t tag = 0;
  str value;
  ASSERT_TRUE(soap_next_tlv(payload, tag, value));
  EXPECT_EQ(tag, 134);
  int32_t t2 = 0;
  str v2;
  ASSERT_TRUE(soap_next_tlv(value, t2, v2));
  EXPECT_EQ(t2, 4);
  EXPECT_EQ(bytes(v2), std::string("\x7f\x00\x00\x01", 4));
  ASSERT_TRUE(soap_next_tlv(value, t2, v2));
  EXPECT_EQ(t2, 101);
  EXPECT_EQ(v2.to_int(), 5060);
  ASSERT_TRUE(soap_next_tlv(payload, tag, value));
  EXPECT_EQ(tag, 19);
  EXPECT_EQ(bytes(value), "abc");
  EXPECT_FALSE(soap_next_tlv(payload, tag, value));
}

TEST(SoapMessage, BooleansAndAfterColon) {
  EXPECT_TRUE(soap_bool(str("true")));
  for (const char* no : {"TRUE", "1", " true", "", "false", "truex"}) EXPECT_FALSE(soap_bool(str(no))) << no;
  EXPECT_EQ(bytes(after_colon(str("env:Body"))), "Body");
  EXPECT_EQ(bytes(after_colon(str("Body"))), "Body");
  EXPECT_EQ(bytes(after_colon(str("a:b:c"))), "b");
}

// Garbage must never make the reader loop forever or read out of bounds.
TEST(SoapMessage, GarbageIsWalkedToTheEnd) {
  uint32_t seed = 12345;
  for (int round = 0; round < 2000; round++) {
    std::string g;
    int n = seed % 40;
    for (int i = 0; i < n; i++) {
      seed = seed * 1103515245 + 12345;
      g.push_back(static_cast<char>(seed >> 16));
    }
    str m = make(g);
    int32_t tag;
    str value;
    int fields = 0;
    while (soap_next_tlv(m, tag, value)) {
      ASSERT_LE(++fields, n);
      ASSERT_GE(tag, 0);
      ASSERT_LE(tag, 255);
    }
  }
}

}  // namespace
