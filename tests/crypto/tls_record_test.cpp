#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/tls.h"
#include "foundation/str.h"
#include "foundation/str_util.h"
#include "tests/crypto/tls_pair.h"

namespace {

using namespace tls_pair;

struct suite_case {
  uint16_t suite;
  uint32_t version;
  bool dtls;
};

// Every suite on every version it can be negotiated on (RC4 only on TLS,
// GCM only on the 1.2 versions).
std::vector<suite_case> all_cases() {
  std::vector<suite_case> out;
  const uint16_t rc4[] = {0x0004, 0x0005};
  const uint16_t cbc[] = {0x002F, 0x0035, 0xC013, 0xC014, 0xC027, 0xC009, 0xC00A};
  const uint32_t tls_versions[] = {tls10_version, tls11_version, tls12_version};
  const uint32_t dtls_versions[] = {dtls10_version, dtls12_version};
  for (uint32_t v : tls_versions) {
    for (uint16_t s : rc4) out.push_back({s, v, false});
    for (uint16_t s : cbc) out.push_back({s, v, false});
  }
  for (uint32_t v : dtls_versions)
    for (uint16_t s : cbc) out.push_back({s, v, true});
  out.push_back({0xC02F, tls12_version, false});
  out.push_back({0xC02F, dtls12_version, true});
  return out;
}

std::string trace(const suite_case& c) {
  char text[64];
  snprintf(text, sizeof text, "suite %04X version %04X", c.suite, c.version);
  return text;
}

str pattern(int32_t n, int seed) {
  str out = str::str_repeat(0, n);
  char* p = out.writable_data();
  for (int32_t i = 0; i < n; ++i) p[i] = static_cast<char>(i * 7 + seed);
  return out;
}

TEST(TlsRecordRoundTrip, EverySuiteVersionAndSize) {
  const int32_t sizes[] = {1, 11, 15, 16, 31, 32, 255, 256, 1000, 16384};
  for (const suite_case& c : all_cases()) {
    SCOPED_TRACE(trace(c));
    pair p(c.suite, c.version, c.dtls);
    int seed = 0;
    for (int32_t n : sizes) {
      SCOPED_TRACE(n);
      const str there = pattern(n, ++seed);
      const str back = pattern(n, ++seed);
      if (c.dtls) {
        EXPECT_EQ(p.server.dtls_receive(p.client.protect_record(tls_application_data, there)), there);
        EXPECT_EQ(p.client.dtls_receive(p.server.protect_record(tls_application_data, back)), back);
      } else {
        const str wire = p.client.send(there);
        if (n >= 16) {
          EXPECT_LT(wire.find(there), 0) << "plaintext on the wire";
        }
        EXPECT_EQ(p.server.receive(wire), there);
        EXPECT_EQ(p.client.receive(p.server.send(back)), back);
      }
      ASSERT_FALSE(p.server.failed);
      ASSERT_FALSE(p.client.failed);
    }
  }
}

// An empty GCM record is authentic and carries nothing; only a tag that
// fails is an error.
TEST(TlsRecordGcm, EmptyPlaintextIsNotAFailedTag) {
  for (bool dtls : {false, true}) {
    SCOPED_TRACE(dtls);
    pair p(0xC02F, dtls ? dtls12_version : tls12_version, dtls);
    tls& c = p.client;
    const str sequence = c.write_sequence_number;
    str additional = sequence;
    additional.append_char(static_cast<char>(tls_application_data));
    additional += c.version;
    additional += two_bytes(0);
    const str fragment = sequence + c.write_aes.encrypt(str(), additional, sequence);
    ASSERT_EQ(fragment.length(), 8 + 16);
    if (dtls) {
      str record = str::str_chars3(tls_application_data, static_cast<char>(0xFE), static_cast<char>(0xFD));
      record += sequence + two_bytes(static_cast<uint32_t>(fragment.length())) + fragment;
      c.write_epoch_sequence = bytes_increment(c.write_epoch_sequence);
      c.write_sequence_number = c.write_epoch + c.write_epoch_sequence;
      EXPECT_EQ(p.server.dtls_receive(record), str());
    } else {
      c.write_sequence_number = bytes_increment(c.write_sequence_number);
      EXPECT_EQ(p.server.receive(tls_record_bytes(tls_application_data, tls12_version, fragment)), str());
    }
    EXPECT_FALSE(p.server.failed);
    // The sequence numbers still agree: the next record opens.
    const str next = str("after the empty record");
    if (dtls) {
      EXPECT_EQ(p.server.dtls_receive(c.protect_record(tls_application_data, next)), next);
    } else {
      EXPECT_EQ(p.server.receive(c.send(next)), next);
    }
  }
}

// A GCM record carries its sequence number as the explicit nonce.
TEST(TlsRecordGcm, ExplicitNonceIsTheSequenceNumber) {
  pair p(0xC02F, tls12_version, false);
  p.client.send(str("one"));
  const std::vector<record> records = split_records(p.client.send(str("two")));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].fragment.left(8), str::str_repeat(0, 7) + str::str_chars2(1, 0).left(1));
  EXPECT_EQ(records[0].fragment.length(), 8 + 3 + 16);
}

TEST(TlsRecordSizes, FragmentLengthsOfCbcRecords) {
  {
    pair p(0x002F, tls12_version, false);
    const std::vector<record> r = split_records(p.client.send(pattern(11, 1)));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].fragment.length(), 16 + 32);  // explicit IV, 11 + 20 MAC + 1
  }
  {
    pair p(0x002F, tls10_version, false);
    const std::vector<record> r = split_records(p.client.send(pattern(11, 1)));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].fragment.length(), 32);  // no explicit IV on TLS 1.0
  }
  {
    pair p(0xC027, tls12_version, false);  // SHA-256: 12 + 32 + 4 padding bytes
    const std::vector<record> r = split_records(p.client.send(pattern(12, 1)));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].fragment.length(), 16 + 48);
  }
}

TEST(TlsRecordSizes, LargeDataIsCutInto16kPieces) {
  pair p(0xC013, tls12_version, false);
  const str data = pattern(40000, 3);
  const std::vector<record> records = split_records(p.client.send(data));
  ASSERT_EQ(records.size(), 3u);
  const int32_t expected[] = {16384, 16384, 7232};
  str joined;
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Each record opens alone, so the sequence numbers run 0, 1, 2.
    const str plain = p.server.receive(
        tls_record_bytes(records[i].type, records[i].version, records[i].fragment));
    EXPECT_EQ(plain.length(), expected[i]);
    joined += plain;
  }
  EXPECT_EQ(joined, data);
  EXPECT_EQ(p.client.write_sequence_number, str::str_repeat(0, 7) + str::str_chars2(3, 0).left(1));
}

TEST(TlsRecordInput, RecordsSplitAndJoinedAcrossCalls) {
  pair p(0x0035, tls11_version, false);
  str wire = p.client.send(str("first"));
  wire += p.client.send(str("second"));
  const std::vector<record> records = split_records(wire);
  ASSERT_EQ(records.size(), 2u);
  const int32_t first_length = 5 + records[0].fragment.length();
  // Byte by byte through the first record, header included.
  for (int32_t i = 0; i < first_length - 1; ++i)
    EXPECT_EQ(p.server.receive(wire.substr(i, 1)), str()) << i;
  EXPECT_EQ(p.server.receive(wire.substr(first_length - 1, 1)), str("first"));
  EXPECT_EQ(p.server.receive(wire.substr_from(first_length)), str("second"));

  // Two records in one call come out in order.
  str both = p.client.send(str("abc"));
  both += p.client.send(str("def"));
  EXPECT_EQ(p.server.receive(both), str("abcdef"));
}

TEST(TlsRecordInput, ApplicationDataWaitsForTheHandshake) {
  pair p(0x002F, tls12_version, false);
  p.client.established = false;
  EXPECT_EQ(p.client.send(str("early")), str());
  p.client.established = true;
  EXPECT_EQ(p.server.receive(p.client.send(str(" and late"))), str("early and late"));
}

// What the server does with one bad record from the client.
struct bad_case {
  const char* name;
  uint16_t suite;
  str (*make)(pair& p);  // the bytes the server receives
  const char* line;      // its level-3 (or 5) log line
  int alert;             // description of the fatal alert, -1 for none
};

// The fragment of a CBC record with the given plaintext after the explicit
// IV (TLS 1.2), encrypted by the client's write state.
str cbc_fragment(pair& p, const str& inner) {
  return p.client.write_aes.encrypt(random_bytes(16) + inner, str(), str());
}

str client_mac(pair& p, const str& data) {
  const str sequence = p.client.write_sequence_number;
  p.client.write_sequence_number = bytes_increment(sequence);
  return p.client.record_mac(true, tls_application_data, p.client.version, sequence, data);
}

str with_padding(const str& inner, int n, int wrong_at) {
  str pad = str::str_repeat_uchar(static_cast<unsigned char>(n), n + 1);
  if (wrong_at >= 0) pad.set_at(wrong_at, static_cast<char>(n ^ 1));
  return inner + pad;
}

str app_record(const str& fragment, uint32_t version = tls12_version) {
  return tls_record_bytes(tls_application_data, version, fragment);
}

const bad_case bad_cases[] = {
    {"bad padding, good MAC", 0x002F,
     [](pair& p) {
       const str data = pattern(9, 1);
       return app_record(cbc_fragment(p, with_padding(data + client_mac(p, data), 2, 0)));
     },
     "Bad Record Mac Padding", 20},
    {"good padding, bad MAC", 0x002F,
     [](pair& p) {
       const str data = pattern(9, 1);
       str mac = client_mac(p, data);
       mac.set_at(3, static_cast<char>(mac.at(3) ^ 0x40));
       return app_record(cbc_fragment(p, with_padding(data + mac, 2, -1)));
     },
     "Bad Record Mac", 20},
    {"padding longer than the record", 0x002F,
     [](pair& p) { return app_record(cbc_fragment(p, str::str_repeat(20, 16))); },
     "Bad Record Mac Padding", 20},
    {"room for the padding but not the MAC", 0x002F,
     [](pair& p) { return app_record(cbc_fragment(p, with_padding(pattern(4, 2), 11, -1))); },
     "Bad Record Mac Size", 20},
    {"only the explicit IV", 0x002F,
     [](pair& p) { return app_record(cbc_fragment(p, str())); }, "Bad Record Mac Size", 20},
    {"torn block", 0x002F,
     [](pair& p) { return app_record(p.client.send(pattern(9, 1)).substr_from(5) + str("x")); },
     "Bad Record Mac Size", 20},
    {"last ciphertext byte flipped", 0x002F,
     [](pair& p) {
       str wire = p.client.send(pattern(40, 1));
       wire.set_at(wire.length() - 1, static_cast<char>(wire.at(wire.length() - 1) ^ 1));
       return wire;
     },
     nullptr, 20},
    {"wrong version on a CBC record", 0x002F,
     [](pair& p) { return app_record(p.client.send(pattern(9, 1)).substr_from(5), tls11_version); },
     "Bad Record Mac", 20},
    {"wrong version on a GCM record", 0xC02F,
     [](pair& p) { return app_record(p.client.send(pattern(9, 1)).substr_from(5), tls10_version); },
     "Bad Record Mac", 20},
    {"wrong version on an RC4 record", 0x0005,
     [](pair& p) { return app_record(p.client.send(pattern(9, 1)).substr_from(5), 0x0300); },
     "Bad Record Mac", 20},
    {"GCM tag altered", 0xC02F,
     [](pair& p) {
       str wire = p.client.send(pattern(9, 1));
       wire.set_at(wire.length() - 3, static_cast<char>(wire.at(wire.length() - 3) ^ 0x80));
       return wire;
     },
     "Bad Record Mac", 20},
    {"GCM record shorter than nonce and tag", 0xC02F,
     [](pair& p) { return app_record(p.client.write_sequence_number + str("short")); },
     "Bad Record Mac", 20},
    {"RC4 record shorter than its MAC", 0x0004,
     [](pair& p) { return app_record(rc4_crypt(p.client.write_rc4, str("tiny"))); },
     "Bad Record Mac Size", 20},
    {"record too long", 0x002F,
     [](pair&) {
       return str::str_chars3(tls_application_data, 3, 3) + two_bytes(tls_max_fragment + 1) +
              str::str_repeat('z', 40);
     },
     "Record too long (18433 bytes)", 22},
    {"unknown content type", 0x002F,
     [](pair& p) {
       const str data = pattern(5, 1);
       const str sequence = p.client.write_sequence_number;
       p.client.write_sequence_number = bytes_increment(sequence);
       const str inner = data + p.client.record_mac(true, 99, p.client.version, sequence, data);
       return tls_record_bytes(99, tls12_version, cbc_fragment(p, with_padding(inner, 6, -1)));
     },
     "Received unknown type 99 on record layer", -1},
};

TEST(TlsRecordAlerts, BadRecordsFromThePeer) {
  for (const bad_case& c : bad_cases) {
    SCOPED_TRACE(c.name);
    tls_log log;
    pair p(c.suite, tls12_version, false);
    const str bad = c.make(p);
    EXPECT_EQ(p.server.receive(bad), str());
    if (c.line) {
      EXPECT_TRUE(log.has(c.line));
    }
    if (c.alert < 0) {
      EXPECT_FALSE(p.server.failed);
      EXPECT_EQ(p.server.send(str()), str());
      continue;
    }
    EXPECT_TRUE(p.server.failed);
    // The alert goes out protected and the client reads it.
    const str alert = p.server.send(str());
    ASSERT_FALSE(alert.empty());
    log.clear();
    p.client.receive(alert);
    EXPECT_TRUE(p.client.alert_received);
    EXPECT_TRUE(log.has(c.alert == 20 ? "Alert Fatal (2): Bad record MAC (20)"
                                      : "Alert Fatal (2): Record overflow (22)"))
        << (log.lines().empty() ? "" : log.lines().back());
  }
}

// Bad padding and bad MAC look the same from outside: one alert, the same
// bytes, the same state.
TEST(TlsRecordAlerts, PaddingAndMacFailuresAreIndistinguishable) {
  str alerts[2];
  for (int i = 0; i < 2; ++i) {
    pair p(0x002F, tls10_version, false);
    const str data = pattern(9, 1);
    str mac = client_mac(p, data);
    if (i == 1) mac.set_at(0, static_cast<char>(mac.at(0) ^ 1));
    const str inner = with_padding(data + mac, 2, i == 0 ? 1 : -1);
    p.server.receive(app_record(p.client.write_aes.encrypt(inner, str(), str()), tls10_version));
    EXPECT_TRUE(p.server.failed);
    alerts[i] = p.server.send(str());
    // Decrypted by the client, the two alerts are the same two bytes.
    tls_log log;
    p.client.receive(alerts[i]);
    EXPECT_TRUE(log.has("Alert Fatal (2): Bad record MAC (20)"));
  }
  EXPECT_EQ(alerts[0].length(), alerts[1].length());
}

TEST(TlsRecordAlerts, NothingIsProcessedAfterAFatalAlert) {
  pair p(0xC013, tls12_version, false);
  const str good = p.client.send(str("never read"));
  str bad = p.client.send(str("broken"));
  bad.set_at(bad.length() - 1, static_cast<char>(bad.at(bad.length() - 1) ^ 1));
  p.server.receive(bad);
  ASSERT_TRUE(p.server.failed);
  EXPECT_EQ(p.server.receive(good), str());
  EXPECT_EQ(p.server.received_bytes, good);
  EXPECT_FALSE(p.server.send(str()).empty());  // the alert still leaves
}

TEST(TlsRecordAlerts, ApplicationDataBeforeTheHandshakeFinished) {
  {
    tls server;
    tls_log log;
    EXPECT_EQ(server.receive(tls_record_bytes(tls_application_data, tls12_version, str("GET /"))), str());
    EXPECT_TRUE(log.has("Application data before the handshake finished"));
    EXPECT_TRUE(server.failed);
    EXPECT_EQ(server.send(str()), tls_record_bytes(tls_alert, tls12_version, str::str_chars2(2, 10)));
  }
  {
    tls server;
    str datagram = str::str_chars3(tls_application_data, static_cast<char>(0xFE), static_cast<char>(0xFD));
    datagram += str::str_repeat(0, 8) + two_bytes(4) + str("data");
    EXPECT_EQ(server.dtls_receive(datagram), str());
    EXPECT_TRUE(server.failed);
    const std::map<uint32_t, str> flight = server.dtls_flight();
    ASSERT_EQ(flight.size(), 1u);
    EXPECT_EQ(flight.at(0).right(2), str::str_chars2(2, 10));
    EXPECT_TRUE(server.dtls_flight().empty());  // alerts leave the queue once sent
  }
}

TEST(TlsRecordAlerts, AlertWithoutVersionUsesTls12) {
  tls t;
  t.send_alert(tls_unexpected_message, tls_level_fatal);
  EXPECT_EQ(t.send(str()), str::str_chars3(21, 3, 3) + two_bytes(2) + str::str_chars2(2, 10));
  EXPECT_TRUE(t.failed);
  EXPECT_FALSE(t.closed);

  tls u;
  u.send_alert(tls_close_notify, tls_level_warning);
  EXPECT_TRUE(u.closed);
  EXPECT_FALSE(u.failed);
  u.receive(tls_record_bytes(99, tls12_version, str("x")));
  EXPECT_TRUE(u.received_bytes.empty());  // input after close_notify is dropped
}

str dtls_record(pair& p, uint32_t epoch, uint64_t sequence, const str& data) {
  tls& c = p.client;
  c.write_epoch = two_bytes(epoch);
  c.write_epoch_sequence = str::str_repeat(0, 0);
  for (int shift = 40; shift >= 0; shift -= 8)
    c.write_epoch_sequence.append_char(static_cast<char>(sequence >> shift));
  c.write_sequence_number = c.write_epoch + c.write_epoch_sequence;
  return c.protect_record(tls_application_data, data);
}

TEST(TlsDtlsReplay, HighestSequencePerEpoch) {
  struct step {
    uint32_t epoch;
    uint64_t sequence;
    bool taken;
  };
  const step steps[] = {
      {0, 5, true},  {0, 4, false}, {0, 6, true},  {1, 5, true},  {0, 6, false},
      {1, 5, false}, {1, 7, true},  {1, 0x10000000006ull, false},  // the low 32 bits count
      {1, 0x7FFFFFFF, true}, {2, 0, true},
  };
  pair p(0xC013, dtls12_version, true);
  tls_log log;
  int n = 0;
  for (const step& s : steps) {
    const std::string tag = std::to_string(s.epoch) + "." + std::to_string(s.sequence);
    SCOPED_TRACE(tag);
    const str payload = str::format("record %d", fmt_int(++n));
    const str out = p.server.dtls_receive(dtls_record(p, s.epoch, s.sequence, payload));
    EXPECT_EQ(out, s.taken ? payload : str());
    EXPECT_FALSE(p.server.failed);
  }
  EXPECT_TRUE(log.has("DTLS Ignored packet with sequence number 0.4"));
  EXPECT_TRUE(log.has("DTLS Received packet with sequence number 1.5"));
}

TEST(TlsDtlsInput, SeveralRecordsInOneDatagramAndATruncatedOne) {
  pair p(0xC02F, dtls12_version, true);
  const str a = p.client.protect_record(tls_application_data, str("one"));
  const str b = p.client.protect_record(tls_application_data, str("two"));
  EXPECT_EQ(p.server.dtls_receive(a + b), str("onetwo"));
  // A datagram cut short is dropped whole; the next one still parses.
  const str c = p.client.protect_record(tls_application_data, str("three"));
  const str d = p.client.protect_record(tls_application_data, str("four"));
  tls_log log;
  EXPECT_EQ(p.server.dtls_receive(c.left(c.length() - 2)), str());
  EXPECT_TRUE(log.has("DTLS Dropped 40 bytes of an incomplete record"));
  EXPECT_EQ(p.server.dtls_receive(d), str("four"));
  EXPECT_FALSE(p.server.failed);
}

TEST(TlsDtlsInput, HandshakeRecordsAfterEstablishedAreDropped) {
  pair p(0xC013, dtls12_version, true);
  tls_log log;
  const str close = p.client.protect_record(tls_alert, str::str_chars2(1, 0));
  p.server.dtls_receive(close);
  EXPECT_FALSE(p.server.alert_received);
  EXPECT_FALSE(log.has("DTLS Received closure alert"));
  EXPECT_TRUE(p.server.output_queue.empty());
}

struct dtls_header {
  uint32_t type;
  uint32_t epoch;
  uint64_t sequence;
  str fragment;
};

dtls_header parse_dtls(const str& d) {
  dtls_header h{d.at(0), static_cast<uint32_t>(d.at(3) << 8 | d.at(4)), 0, d.substr_from(13)};
  for (int i = 5; i < 11; ++i) h.sequence = h.sequence << 8 | d.at(i);
  return h;
}

// One whole handshake message with its 12-byte DTLS fragment header.
str dtls_fragment(uint32_t type, uint32_t message_sequence, const str& body) {
  const uint32_t n = static_cast<uint32_t>(body.length());
  str out = str::str_chars4(static_cast<char>(type), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                            static_cast<char>(n));
  out += two_bytes(message_sequence) + str::str_repeat(0, 3);
  out += str::str_chars3(static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n));
  return out + body;
}

TEST(TlsDtlsFlight, FinishedGoesOutInEpochOne) {
  pair p(0xC009, dtls12_version, true);
  tls& c = p.client;
  c.write_protected = false;
  c.write_epoch = two_bytes(0);
  c.write_sequence_number = str::str_repeat(0, 8);
  const str key_exchange = dtls_fragment(16, 0, str("client key exchange body"));
  const str finished = dtls_fragment(20, 1, str::str_repeat(0x66, 12));
  c.output_queue[c.next_queue_key++] = {key_exchange, tls_handshake, 16};
  c.output_queue[c.next_queue_key++] = {str::str_chars2(1, 0).left(1), tls_change_cipher_spec, 0};
  c.output_queue[c.next_queue_key++] = {finished, tls_handshake, 20};

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::map<uint32_t, str> flight = c.dtls_flight();
    ASSERT_EQ(flight.size(), 3u);
    const dtls_header h0 = parse_dtls(flight.at(0));
    const dtls_header h1 = parse_dtls(flight.at(1));
    const dtls_header h2 = parse_dtls(flight.at(2));
    EXPECT_EQ(h0.epoch, 0u);
    EXPECT_EQ(h1.epoch, 0u);
    EXPECT_EQ(h2.epoch, 1u);
    EXPECT_EQ(h0.sequence, 2u * round);
    EXPECT_EQ(h1.sequence, 2u * round + 1);
    EXPECT_EQ(h2.sequence, static_cast<uint64_t>(round));
    EXPECT_EQ(h0.fragment, key_exchange);  // epoch 0 is plaintext
    EXPECT_EQ(h1.type, static_cast<uint32_t>(tls_change_cipher_spec));
    EXPECT_NE(h2.fragment, finished);
    EXPECT_TRUE(c.write_protected);
    // The server, keyed the same way, opens the Finished of epoch 1.
    tls_log log;
    p.server.established = false;
    if (round == 0) {
      // Message 0 has been taken: the Finished (message 1) is the next one.
      p.server.expected_message_sequence = 0;
      p.server.dtls_handshake_buffer = dtls_fragment(16, 0, str());
      p.server.dtls_fragments_received = {{0, 0}};
    }
    p.server.dtls_receive(flight.at(2));
    // Opened in both rounds; its step runs once, the second copy being a
    // repetition of a message already taken.
    EXPECT_FALSE(log.has("DTLS Bad Record Mac"));
    EXPECT_EQ(log.has("DTLS Receive Process Finished(66666666..66666666)"), round == 0);
    // The made-up Finished does not match the transcript; the next round
    // needs the server still listening.
    p.server.failed = false;
  }
}

TEST(TlsDtlsFlight, ProtectedRecordsOfTheFlightOpenAtThePeer) {
  pair p(0xC02F, dtls12_version, true);
  p.client.write_protected = false;
  p.client.write_epoch = two_bytes(0);
  p.client.write_sequence_number = str::str_repeat(0, 8);
  p.client.output_queue[0] = {str::str_chars2(1, 0).left(1), tls_change_cipher_spec, 0};
  p.client.output_queue[1] = {dtls_fragment(20, 0, str::str_repeat(0x66, 12)), tls_handshake, 20};
  p.client.next_queue_key = 2;
  p.client.send_alert(tls_close_notify, tls_level_warning);
  const std::map<uint32_t, str> flight = p.client.dtls_flight();
  ASSERT_EQ(flight.size(), 3u);
  // The alert after the Finished is protected in epoch 1; the server,
  // established, drops alerts, so read it as application data would be.
  const str alert = flight.at(2);
  EXPECT_EQ(parse_dtls(alert).epoch, 1u);
  p.server.established = false;
  tls_log log;
  p.server.dtls_receive(alert);
  EXPECT_TRUE(log.has("DTLS Received closure alert"));
  EXPECT_EQ(p.client.output_queue.size(), 2u);
}

TEST(TlsBytes, IncrementCarriesAndWraps) {
  EXPECT_EQ(bytes_increment(str("\x00\x00", 2)), str("\x00\x01", 2));
  EXPECT_EQ(bytes_increment(str("\x00\xff", 2)), str("\x01\x00", 2));
  EXPECT_EQ(bytes_increment(str("\xff\xff\xff", 3)), str("\x00\x00\x00", 3));
  EXPECT_EQ(bytes_increment(str()), str());
}

}  // namespace
