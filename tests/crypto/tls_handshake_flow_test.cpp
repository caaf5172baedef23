// Whole handshakes of our client against our server with a hostile
// network in between: TLS bytes torn at every position or joined into one
// write, DTLS flights cut into small fragments that arrive out of order,
// twice, or not at all until the owner retransmits; and no log line of a
// whole handshake carries key material.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "crypto/tls.h"
#include "foundation/str.h"
#include "tests/crypto/tls_handshake_certs.h"
#include "tests/crypto/secret_in_log.h"
#include "tests/crypto/tls_pair.h"

namespace {

using handshake_certs::limits;
using handshake_certs::tls_connection_pair;
using tls_pair::tls_log;
using tls_pair::two_bytes;

class TlsHandshakeFlow : public handshake_certs::store_fixture {
 protected:
  void SetUp() override {
    handshake_certs::store_fixture::SetUp();
    if (IsSkipped()) return;
    ctrl_write_registry(reg_ignore_wrong_domain, str("true"), false);
  }
};

// Moves TLS bytes between the two, each write cut into chunks of at most
// chunk bytes (0: whole).
void pump_in_chunks(tls& client, tls& server, int32_t chunk) {
  for (int round = 0; round < 20; ++round) {
    bool moved = false;
    for (auto [from, to] : {std::pair<tls*, tls*>{&client, &server}, {&server, &client}}) {
      const str bytes = from->send(str());
      moved = moved || !bytes.empty();
      const int32_t step = chunk > 0 ? chunk : std::max<int32_t>(bytes.length(), 1);
      for (int32_t at = 0; at < bytes.length(); at += step) to->receive(bytes.substr(at, step));
    }
    if (!moved) return;
  }
}

TEST_F(TlsHandshakeFlow, TlsBytesTornAnywhere) {
  const struct {
    const char* server_max;
    uint32_t version;
  } versions[] = {{"tls10", tls10_version}, {"tls11", tls11_version}, {"tls12", tls12_version}};
  for (const auto& v : versions) {
    for (int32_t chunk : {0, 1, 3, 7, 100}) {
      SCOPED_TRACE(testing::Message() << v.server_max << " chunks of " << chunk);
      limits l;
      l.server_max = v.server_max;
      tls_connection_pair p(l);
      p.client.start_client();
      pump_in_chunks(p.client, p.server, chunk);
      ASSERT_TRUE(p.client.established);
      ASSERT_TRUE(p.server.established);
      EXPECT_EQ(p.client.version, two_bytes(v.version));
      EXPECT_EQ(p.client.transcript, p.server.transcript);
      EXPECT_TRUE(p.client.handshake_buffer.empty());
      EXPECT_TRUE(p.server.handshake_buffer.empty());
      const str to_server = p.client.send(str("over the top"));
      str got;
      for (int32_t at = 0; at < to_server.length(); ++at) got += p.server.receive(to_server.substr(at, 1));
      EXPECT_EQ(got, str("over the top"));
    }
  }
}

// A network for DTLS records: it cuts every plaintext handshake record into
// fragments of at most chunk bytes, may shuffle, repeat or lose them, and
// numbers the records it delivers in the order it delivers them (the
// record layer keeps only the highest number per epoch).
class dtls_network {
 public:
  dtls_network(int32_t chunk, bool shuffle, bool repeat, uint32_t seed)
      : chunk_(chunk), shuffle_(shuffle), repeat_(repeat), random_(seed) {}

  // One transmission of a flight from one side to the other. lose: the
  // share of records, in percent, that never arrive.
  void deliver(tls& from, tls& to, int lose) {
    struct item {
      bool renumber;  // epoch 0: sent in the clear, numbered here
      str head;       // content type and version
      str payload;    // epoch 0: the fragment; else the whole record
    };
    std::vector<item> items;
    for (const auto& [n, record] : from.dtls_flight()) {
      const bool epoch0 = record.at(3) == 0 && record.at(4) == 0;
      if (!epoch0) {
        items.push_back({false, str(), record});
        continue;
      }
      if (record.at(0) != tls_handshake) {
        items.push_back({true, record.left(3), record.substr_from(13)});
        continue;
      }
      std::vector<str> chunks = cut(record.substr_from(13));
      if (shuffle_) std::shuffle(chunks.begin(), chunks.end(), random_);
      if (repeat_) chunks.push_back(chunks[random_() % chunks.size()]);
      for (const str& chunk : chunks) items.push_back({true, record.left(3), chunk});
    }
    for (const item& i : items) {
      if (static_cast<int>(random_() % 100) < lose) continue;
      if (!i.renumber) {
        to.dtls_receive(i.payload);
        continue;
      }
      uint64_t& next = sequence_[&to];
      str record = i.head + two_bytes(0);
      for (int shift = 40; shift >= 0; shift -= 8) record.append_char(static_cast<char>(next >> shift));
      ++next;
      record += two_bytes(static_cast<uint32_t>(i.payload.length())) + i.payload;
      to.dtls_receive(record);
    }
  }

 private:
  // The fragments (12-byte header and bytes) of one message fragment.
  std::vector<str> cut(const str& fragment) {
    const str head = fragment.left(6);
    const int32_t offset = fragment.at(6) << 16 | fragment.at(7) << 8 | fragment.at(8);
    const str body = fragment.substr_from(12);
    std::vector<str> out;
    int32_t at = 0;
    do {
      const int32_t n = std::min(chunk_, body.length() - at);
      out.push_back(head + u24(offset + at) + u24(n) + body.substr(at, n));
      at += n;
    } while (at < body.length());
    return out;
  }
  static str u24(int32_t v) {
    return str::str_chars3(static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v));
  }

  int32_t chunk_;
  bool shuffle_;
  bool repeat_;
  std::mt19937 random_;
  std::map<tls*, uint64_t> sequence_;
};

// Runs the flights as the owners do: a ready flight goes out at once; when
// nothing is ready, the flights of the sides still without keys go out
// again as their timers would. Once a side has its keys its owner stops
// retransmitting, so its last flight is never lost here.
void run_dtls(tls& client, tls& server, dtls_network& net, int lose) {
  for (int round = 0; round < 60 && !(client.srtp_keys_ready && server.srtp_keys_ready); ++round) {
    bool moved = false;
    for (auto [from, to] : {std::pair<tls*, tls*>{&client, &server}, {&server, &client}}) {
      if (!from->flight_ready) continue;
      from->flight_ready = false;
      net.deliver(*from, *to, from->srtp_keys_ready ? 0 : lose);
      moved = true;
    }
    if (moved) continue;
    for (auto [from, to] : {std::pair<tls*, tls*>{&client, &server}, {&server, &client}})
      if (!from->srtp_keys_ready) net.deliver(*from, *to, lose);
  }
}

TEST_F(TlsHandshakeFlow, DtlsFragmentsInAnyOrder) {
  const struct {
    const char* name;
    const char* dtls_max;
    uint32_t version;
    int32_t chunk;
    bool shuffle;
    bool repeat;
    int lose;
  } rows[] = {
      {"DTLS 1.2 as sent", "tls12", dtls12_version, 1400, false, false, 0},
      {"DTLS 1.0 as sent", "tls10", dtls10_version, 1400, false, false, 0},
      {"DTLS 1.2 small fragments shuffled", "tls12", dtls12_version, 37, true, false, 0},
      {"DTLS 1.0 small fragments shuffled and repeated", "tls10", dtls10_version, 50, true, true, 0},
      {"DTLS 1.2 one-byte fragments repeated", "tls12", dtls12_version, 1, false, true, 0},
      {"DTLS 1.2 fragments lost", "tls12", dtls12_version, 64, true, true, 20},
  };
  for (const auto& r : rows) {
    for (uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(testing::Message() << r.name << " seed " << seed);
      limits l;
      l.dtls_max = r.dtls_max;
      // DTLS 1.0 has only the RSA key exchange: the DTLS certificate must
      // then be an RSA one.
      default_ec_certificate = r.version == dtls10_version ? pbx : handshake_certs::built_in().ec;
      tls client, server;
      handshake_certs::apply(client, l);
      handshake_certs::apply(server, l);
      server.start_dtls(false);
      client.start_dtls(true);
      dtls_network net(r.chunk, r.shuffle, r.repeat, seed);
      run_dtls(client, server, net, r.lose);
      ASSERT_TRUE(client.srtp_keys_ready);
      ASSERT_TRUE(server.srtp_keys_ready);
      EXPECT_FALSE(client.failed || server.failed);
      EXPECT_EQ(server.version, two_bytes(r.version));
      EXPECT_EQ(client.srtp_keying_material, server.srtp_keying_material);
      EXPECT_EQ(client.transcript, server.transcript);
    }
  }
}

TEST_F(TlsHandshakeFlow, NoLineOfAWholeHandshakeCarriesKeyMaterial) {
  tls_log logged;
  std::vector<str> secrets;
  // The master secret, every part of the key block and the SRTP keys.
  auto add_secrets = [&](tls& t) {
    secrets.push_back(t.params.master_secret);
    const int32_t mac = t.params.aead ? 0 : t.params.mac == 1 ? 16 : t.params.mac == 2 ? 20 : 32;
    const int32_t key = t.params.cipher == 3 ? 32 : 16;
    const int32_t iv = t.params.aead ? 4 : t.params.cipher == 1 ? 0 : 16;
    const str block = t.prf(t.params.master_secret, str("key expansion"),
                            t.params.server_random + t.params.client_random,
                            static_cast<uint32_t>(2 * (mac + key + iv)));
    int32_t at = 0;
    for (int32_t n : {mac, mac, key, key, iv, iv}) {
      secrets.push_back(block.substr(at, n));
      at += n;
    }
    secrets.push_back(t.srtp_keying_material);
  };
  for (uint16_t suite : {0xC02F, 0xC027, 0x002F, 0x0035}) {
    tls_connection_pair p;
    handshake_certs::run_tls(p, {suite});
    ASSERT_TRUE(p.client.established);
    add_secrets(p.client);
  }
  tls client, server;
  server.start_dtls(false);
  client.start_dtls(true);
  handshake_certs::pump_dtls(client, server);
  ASSERT_TRUE(client.srtp_keys_ready);
  add_secrets(client);
  const std::vector<std::string> lines = logged.lines();
  ASSERT_GT(lines.size(), 50u);
  for (const str& secret : secrets)
    for (const std::string& line : lines) ASSERT_FALSE(secret_in_log::shows(line, secret)) << line;
}

}  // namespace
