// The control side's dispatcher: each field to the handler of its up kind,
// in order, everything else skipped.
#include "bus/soap_dispatch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bus/soap_message.h"
#include "bus/soap_tags.h"
#include "tests/support/test_util.h"

namespace {

std::vector<std::string> calls;

template <int kind>
void record(const str& payload) {
  calls.push_back(std::to_string(kind) + ":" + to_std(payload));
}

class ProcessSoap : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    for (up_handler& h : up_handlers) h = nullptr;
    up_handlers[soap_kind_fax_progress] = record<85>;
    up_handlers[soap_kind_call_response] = record<22>;
    up_handlers[soap_kind_dtmf] = record<15>;
    // A handler wrongly put at a down kind is never called.
    up_handlers[soap_kind_setting] = record<60>;
  }
  void TearDown() override {
    for (up_handler& h : up_handlers) h = nullptr;
  }
};

TEST_F(ProcessSoap, Messages) {
  struct row {
    const char* name;
    str message;
    std::vector<std::string> calls;
  } const cases[] = {
      {"empty", str(), {}},
      {"fax progress going up", soap_tlv(85, str("{\"page\":1}")), {"85:{\"page\":1}"}},
      {"a down kind", soap_tlv(60, soap_tlv(85, str("x"))), {}},
      {"unknown kind then an up kind", soap_tlv(200, str("?")) + soap_tlv(15, str("5")), {"15:5"}},
      {"unused kind 28", soap_tlv(28, str("a")), {}},
      {"up kind without a handler, then one with", soap_tlv(18, str("h")) + soap_tlv(22, str("r")),
       {"22:r"}},
      {"fields in order", soap_tlv(22, str("1")) + soap_tlv(15, str("2")) + soap_tlv(22, str("3")),
       {"22:1", "15:2", "22:3"}},
      {"cut field ends the walk", soap_tlv(15, str("9")) + str("\x16\x00\x00\x10" "abc", 7),
       {"15:9", "22:abc"}},
      {"empty payload", soap_tlv(22, str()), {"22:"}},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    process_soap(c.message);
    EXPECT_EQ(calls, c.calls);
  }
}

TEST_F(ProcessSoap, GarbageNeverCrashesAndCallsOnlyUpKinds) {
  std::mt19937 random(7);
  for (int round = 0; round < 2000; round++) {
    std::string bytes(random() % 64, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    calls.clear();
    process_soap(from_std(bytes));
    for (const std::string& call : calls) EXPECT_NE(call.substr(0, 3), "60:");
  }
}

}  // namespace
