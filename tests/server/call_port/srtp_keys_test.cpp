// SRTP keys of a call leg on a double: contexts built only on a change,
// never a key in the log, and the clear.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/call_port/tone_keys.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"

namespace srtp_keys_test {

std::string s(const str& v) { return std::string(v.data(), static_cast<size_t>(v.length())); }

struct leg_double {
  int32_t port_number = 7;
  int32_t log_domain = 0;
  str srtp_rx_material, srtp_tx_material, local_ssrc = str("\x0a\x0b\x0c\x0d", 4);
  str srtp_rx_applied, srtp_tx_applied, srtp_tx_ssrc_applied;
  str crypto_attribute = str("a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:x");
  std::vector<std::string> inits;

  void init_srtp_rx(const str& key, const str& salt, const str& ssrc) {
    inits.push_back("rx " + std::to_string(key.length()) + "/" + std::to_string(salt.length()) + " " +
                    std::to_string(srtp_key_steps::ssrc_value(ssrc)));
  }
  void init_srtp_tx(const str& key, const str& salt, const str& ssrc) {
    inits.push_back("tx " + std::to_string(key.length()) + "/" + std::to_string(salt.length()) + " " +
                    std::to_string(srtp_key_steps::ssrc_value(ssrc)));
  }
  void reset_srtp_contexts() { inits.push_back("reset"); }
};

const str key30("0123456789abcdefGHIJKLMNOPQRST");

TEST(srtp_keys, contexts_are_built_only_when_keys_or_ssrc_change) {
  log_capture log;
  log_levels levels({log_cat_media}, 9);
  leg_double leg;
  leg.srtp_tx_material = key30;
  leg.srtp_rx_material = key30;
  set_srtp_tx_keys_on(leg);
  set_srtp_tx_keys_on(leg);
  set_srtp_rx_keys_on(leg);
  set_srtp_rx_keys_on(leg);
  EXPECT_EQ(leg.inits, (std::vector<std::string>{"tx 16/14 168496141", "rx 16/14 0"}));
  leg.local_ssrc = str("\0\0\0\1", 4);
  set_srtp_tx_keys_on(leg);
  EXPECT_EQ(leg.inits.back(), "tx 16/14 1");
  EXPECT_TRUE(has_line(log, log_cat_media, 7, "Port 7: SRTP tx keys: ******** 0a0b0c0d"));
  EXPECT_TRUE(has_line(log, log_cat_media, 7, "Port 7: SRTP rx keys: ******** 00000000"));
  for (const log_entry& e : log.entries()) EXPECT_EQ(s(e.text).find("0123"), std::string::npos);
}

TEST(srtp_keys, clear_empties_everything_so_the_same_keys_apply_again) {
  leg_double leg;
  leg.srtp_tx_material = key30;
  set_srtp_tx_keys_on(leg);
  clear_srtp_on(leg);
  EXPECT_TRUE(leg.srtp_tx_material.empty());
  EXPECT_TRUE(leg.crypto_attribute.empty());
  EXPECT_TRUE(leg.srtp_tx_applied.empty());
  EXPECT_TRUE(leg.srtp_tx_ssrc_applied.empty());
  leg.srtp_tx_material = key30;
  set_srtp_tx_keys_on(leg);
  EXPECT_EQ(leg.inits, (std::vector<std::string>{"tx 16/14 168496141", "reset", "tx 16/14 168496141"}));
}

}  // namespace srtp_keys_test
