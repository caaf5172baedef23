// SRTP keys of a call leg on a double: contexts built only on a change,
// never a key in the log, and the clear.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/call_port/tone_keys.h"
#include "tests/server/call_port/port_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"

namespace srtp_keys_test {

std::string s(const str& v) { return std::string(v.data(), static_cast<size_t>(v.length())); }

// Stands for an srtp_context: records what it was keyed with.
struct context_double {
  std::string name;
  std::vector<std::string>* inits = nullptr;
  void init(const str& key, const str& salt, const str& ssrc) {
    inits->push_back(name + " " + std::to_string(key.length()) + "/" + std::to_string(salt.length()) + " " +
                     std::to_string(srtp_key_steps::ssrc_value(ssrc)));
  }
  void reset() { inits->push_back(name + " reset"); }
};

struct leg_double {
  int32_t port_index = 7;
  int32_t domain_id = 0;
  str srtp_rx_key, srtp_tx_key, local_ssrc = str("\x0a\x0b\x0c\x0d", 4);
  str srtp_rx_key_used, srtp_tx_key_used, srtp_tx_ssrc_used;
  str srtp_suite = str("AES_CM_128_HMAC_SHA1_80");
  std::vector<std::string> inits;
  context_double srtp_rx{"rx", &inits};
  context_double srtp_tx{"tx", &inits};
};

const str key30("0123456789abcdefGHIJKLMNOPQRST");

TEST(srtp_keys, contexts_are_built_only_when_keys_or_ssrc_change) {
  log_capture log;
  log_levels levels({log_cat_media}, 9);
  leg_double leg;
  leg.srtp_tx_key = key30;
  leg.srtp_rx_key = key30;
  rekey_srtp_tx_on(leg);
  rekey_srtp_tx_on(leg);
  rekey_srtp_rx_on(leg);
  rekey_srtp_rx_on(leg);
  EXPECT_EQ(leg.inits, (std::vector<std::string>{"tx 16/14 168496141", "rx 16/14 0"}));
  leg.local_ssrc = str("\0\0\0\1", 4);
  rekey_srtp_tx_on(leg);
  EXPECT_EQ(leg.inits.back(), "tx 16/14 1");
  EXPECT_TRUE(has_line(log, log_cat_media, 7, "Port 7: SRTP tx keys: ******** 0a0b0c0d"));
  EXPECT_TRUE(has_line(log, log_cat_media, 7, "Port 7: SRTP rx keys: ******** 00000000"));
  for (const log_entry& e : log.entries()) EXPECT_EQ(s(e.text).find("0123"), std::string::npos);
}

TEST(srtp_keys, clear_empties_everything_so_the_same_keys_apply_again) {
  leg_double leg;
  leg.srtp_tx_key = key30;
  rekey_srtp_tx_on(leg);
  leg.srtp_rx_key = key30;
  rekey_srtp_rx_on(leg);
  leg.inits.clear();
  clear_srtp_on(leg);
  EXPECT_TRUE(leg.srtp_tx_key.empty());
  EXPECT_TRUE(leg.srtp_rx_key.empty());
  EXPECT_TRUE(leg.srtp_rx_key_used.empty());
  EXPECT_TRUE(leg.srtp_suite.empty());
  EXPECT_TRUE(leg.srtp_tx_key_used.empty());
  EXPECT_TRUE(leg.srtp_tx_ssrc_used.empty());
  leg.srtp_tx_key = key30;
  rekey_srtp_tx_on(leg);
  EXPECT_EQ(leg.inits,
            (std::vector<std::string>{"rx reset", "tx reset", "tx 16/14 168496141"}));
}

}  // namespace srtp_keys_test

// The same steps on the call leg itself, with its real contexts: what one
// leg's send context protects, a leg keyed with that key as its peer's key
// reads back; the running counter survives an unchanged key.
namespace srtp_keys_test {

class srtp_keys_leg : public port_fixture {};

TEST_F(srtp_keys_leg, legs_key_their_contexts_and_clear_them) {
  call_port& a = new_leg("srtp-a@x");
  call_port& b = new_leg("srtp-b@x");
  a.srtp_tx_key = key30;
  a.local_ssrc = str("\x01\x02\x03\x04", 4);
  a.rekey_srtp_tx();
  EXPECT_TRUE(a.srtp_tx.keyed);
  EXPECT_EQ(a.srtp_tx.ssrc, a.local_ssrc);
  b.srtp_rx_key = key30;
  b.rekey_srtp_rx();
  EXPECT_TRUE(b.srtp_rx.keyed);
  EXPECT_EQ(b.srtp_rx.ssrc, str("\0\0\0\0", 4));

  const str payload("twenty bytes of RTP!");
  a.srtp_tx.rtp_iv(1000);
  const str sealed = a.srtp_tx.crypt_rtp(payload, a.local_ssrc);
  EXPECT_NE(sealed, payload);
  b.srtp_rx.rtp_iv(1000);
  EXPECT_EQ(b.srtp_rx.crypt_rtp(sealed, a.local_ssrc), payload);

  a.srtp_tx.roc = 3;
  a.rekey_srtp_tx();
  EXPECT_EQ(a.srtp_tx.roc, 3u);  // unchanged key and SSRC: not re-keyed
  a.local_ssrc = str("\x05\x06\x07\x08", 4);
  a.rekey_srtp_tx();
  EXPECT_EQ(a.srtp_tx.roc, 0u);
  EXPECT_EQ(a.srtp_tx.ssrc, a.local_ssrc);

  a.srtp_rx_key = key30;
  a.rekey_srtp_rx();
  a.srtp_suite = str("AES_CM_128_HMAC_SHA1_80");
  a.clear_srtp();
  EXPECT_FALSE(a.srtp_tx.keyed);
  EXPECT_FALSE(a.srtp_rx.keyed);
  EXPECT_TRUE(a.srtp_tx_key.empty());
  EXPECT_TRUE(a.srtp_rx_key.empty());
  EXPECT_TRUE(a.srtp_suite.empty());
  EXPECT_TRUE(a.srtp_tx_key_used.empty());
  EXPECT_TRUE(a.srtp_rx_key_used.empty());
  EXPECT_TRUE(a.srtp_tx_ssrc_used.empty());
  EXPECT_TRUE(has_line(log, log_cat_media, 1, std::to_string(a.port_index) + ": Clear SRTP"));
  for (const log_entry& e : log.entries()) EXPECT_EQ(s(e.text).find("0123"), std::string::npos);
}

}  // namespace srtp_keys_test
