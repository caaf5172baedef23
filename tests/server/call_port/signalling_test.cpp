// The User-Agent value of everything the server side sends.
#include <gtest/gtest.h>

#include <string>

#include "foundation/program_info.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/signalling.h"
#include "tests/support/server_settings.h"

namespace {

std::string s(const str& v) { return std::string(v.data(), static_cast<size_t>(v.length())); }

std::string value_with(const char* app_ua) {
  set_server_setting(reg_app_ua, str(app_ua));
  srv_run_mutex.lock("signalling_test", 1);
  std::string v = s(user_agent_value());
  srv_run_mutex.unlock("signalling_test", 2);
  return v;
}

TEST(user_agent_value, product_word_or_the_system_name_then_the_version) {
  EXPECT_EQ(value_with(""), std::string("Brixa-PBX/") + tellmar_version);
  EXPECT_EQ(value_with("Acme"), std::string("Acme/") + tellmar_version);
  value_with("");
}

}  // namespace
