// The handshake layer: TLS message framing, DTLS reassembly and
// fragmentation, the transcript, ChangeCipherSpec, received alerts, the
// field readers and the limits on what a peer can make us hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/tls.h"
#include "crypto/tls_params.h"
#include "foundation/str.h"
#include "tests/crypto/tls_pair.h"

namespace {

using namespace tls_pair;

str u24(uint32_t v) {
  return str::str_chars3(static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v));
}

str pattern(int32_t n, int seed) {
  str out = str::str_repeat(0, n);
  char* p = out.writable_data();
  for (int32_t i = 0; i < n; ++i) p[i] = static_cast<char>(i * 13 + seed);
  return out;
}

// A TLS handshake message.
str message(uint32_t type, const str& body) {
  return str::str_repeat(static_cast<char>(type), 1) + u24(static_cast<uint32_t>(body.length())) + body;
}

// A DTLS handshake fragment: the whole message's length, its sequence, and
// the bytes of body from offset.
str fragment(uint32_t type, const str& body, uint32_t sequence, int32_t offset, int32_t n) {
  return str::str_repeat(static_cast<char>(type), 1) + u24(static_cast<uint32_t>(body.length())) +
         two_bytes(sequence) + u24(static_cast<uint32_t>(offset)) + u24(static_cast<uint32_t>(n)) +
         body.substr(offset, n);
}

str unfragmented(uint32_t type, const str& body, uint32_t sequence) {
  return fragment(type, body, sequence, 0, body.length());
}

// A DTLS connection that has taken message n whole.
void at_sequence(tls& t, int32_t n) {
  t.dtls = true;
  t.expected_message_sequence = n;
  t.dtls_handshake_buffer = unfragmented(99, str(), static_cast<uint32_t>(n));
  t.dtls_fragments_received = {{0, 0}};
}

// The alert records a TLS connection has written.
std::vector<str> sent_alerts(tls& t) {
  std::vector<str> out;
  for (const record& r : split_records(t.send(str())))
    if (r.type == tls_alert) out.push_back(r.fragment);
  return out;
}

str alert(uint32_t level, uint32_t description) {
  return str::str_chars2(static_cast<char>(level), static_cast<char>(description));
}

TEST(TlsHandshakeFraming, MessagesSplitAndJoinedAcrossRecords) {
  const str first = message(99, pattern(300, 1));
  const str second = message(98, pattern(5, 2));
  const str both = first + second;
  // How the two messages are cut into records.
  const std::vector<std::vector<int32_t>> cuts = {
      {both.length()},                    // both in one record
      {2, 150, first.length()},           // first over three records, header torn
      {first.length() + 3, both.length()},  // second's header torn
      {1, 2, 3, 4, 5, both.length()},
  };
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.size());
    tls_log logged;
    tls t;
    int32_t at = 0;
    for (int32_t end : cut) {
      end = std::min(end, both.length());
      t.receive(tls_record_bytes(tls_handshake, 0x0303, both.substr(at, end - at)));
      at = end;
    }
    if (at < both.length()) t.receive(tls_record_bytes(tls_handshake, 0x0303, both.substr_from(at)));
    EXPECT_EQ(logged.count("Ignoring handshake type 99"), 1);
    EXPECT_EQ(logged.count("Ignoring handshake type 98"), 1);
    const std::vector<std::string> lines = logged.lines();
    EXPECT_LT(std::find(lines.begin(), lines.end(), "Ignoring handshake type 99"),
              std::find(lines.begin(), lines.end(), "Ignoring handshake type 98"));
    EXPECT_EQ(t.transcript, both);
    EXPECT_TRUE(t.handshake_buffer.empty());
    EXPECT_FALSE(t.failed);
  }
}

TEST(TlsHandshakeFraming, HelloRequestIsLoggedAndNeverInTheTranscript) {
  tls_log logged;
  tls t;
  t.receive(tls_record_bytes(tls_handshake, 0x0303, message(0, str()) + message(99, str("x"))));
  EXPECT_TRUE(logged.has("Receive Hello Request()"));
  EXPECT_EQ(t.transcript, message(99, str("x")));
}

TEST(TlsHandshakeFraming, TooLongMessageFailsAtOnce) {
  tls_log logged;
  tls t;
  // Only the header has arrived: the claimed length alone ends it.
  t.receive(tls_record_bytes(tls_handshake, 0x0303, str::str_repeat(99, 1) + u24(0x20000)));
  EXPECT_TRUE(t.failed);
  EXPECT_TRUE(logged.has("Handshake message of 131072 bytes is too long"));
  const std::vector<str> alerts = sent_alerts(t);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], alert(2, 47));
  EXPECT_TRUE(t.handshake_buffer.empty());
}

TEST(TlsHandshakeFraming, TranscriptIsBounded) {
  tls_log logged;
  tls t;
  const str big = message(99, pattern(60000, 3));
  int messages = 0;
  while (!t.failed && messages < 10) {
    t.receive(tls_record_bytes(tls_handshake, 0x0303, big.substr(0, 16384)));
    t.receive(tls_record_bytes(tls_handshake, 0x0303, big.substr(16384, 16384)));
    t.receive(tls_record_bytes(tls_handshake, 0x0303, big.substr(32768, 16384)));
    t.receive(tls_record_bytes(tls_handshake, 0x0303, big.substr_from(49152)));
    ++messages;
  }
  EXPECT_TRUE(t.failed);
  EXPECT_EQ(messages, tls_max_transcript / big.length() + 1);
  EXPECT_LE(t.transcript.length(), tls_max_transcript);
  EXPECT_EQ(sent_alerts(t), std::vector<str>{alert(2, 40)});
}

TEST(TlsHandshakeFinished, EntersTheTranscriptAfterItsStepAndNeedsChangeCipherSpec) {
  pair p(0x002F, tls12_version, false);
  tls& client = p.client;
  tls& server = p.server;
  client.established = server.established = false;
  client.transcript = server.transcript = str("earlier messages");
  const str before = client.transcript;
  // The server's Finished, sent under the keys: the client checks it against
  // the transcript without the Finished itself.
  server.send_finished();
  EXPECT_FALSE(server.send_finished_after_peer);
  client.send_finished_after_peer = false;
  client.receive(server.send(str()));
  EXPECT_TRUE(client.established);
  EXPECT_FALSE(client.failed);
  ASSERT_EQ(client.transcript.length(), before.length() + 16);
  EXPECT_EQ(client.transcript.left(before.length()), before);
  EXPECT_EQ(client.transcript.at(before.length()), 20);
  EXPECT_EQ(client.transcript, server.transcript);

  // A Finished in the clear, before any ChangeCipherSpec, proves nothing.
  tls_log logged;
  tls fresh;
  fresh.version = two_bytes(tls12_version);
  fresh.receive(tls_record_bytes(tls_handshake, 0x0303,
                                 message(20, fresh.finished_verify_data(false))));
  EXPECT_FALSE(fresh.established);
  EXPECT_TRUE(logged.has("Finished before ChangeCipherSpec"));
  EXPECT_EQ(sent_alerts(fresh), std::vector<str>{alert(2, 10)});
}

TEST(TlsHandshakeFinished, ServerAnswersTheClientsFinished) {
  pair p(0xC02F, tls12_version, false);
  p.client.established = p.server.established = false;
  p.client.send_finished();
  p.server.receive(p.client.send(str()));
  EXPECT_TRUE(p.server.established);
  EXPECT_FALSE(p.server.send_finished_after_peer);
  // The server's Finished went out and the client accepts it.
  p.client.receive(p.server.send(str()));
  EXPECT_TRUE(p.client.established);
  EXPECT_FALSE(p.client.failed);
  EXPECT_EQ(p.client.transcript, p.server.transcript);
}

TEST(TlsHandshakeChangeCipherSpec, RefusedWithoutMasterSecret) {
  tls_log logged;
  tls t;
  t.receive(tls_record_bytes(tls_change_cipher_spec, 0x0303, str::str_repeat(1, 1)));
  EXPECT_TRUE(logged.has("Cannot change chipher spec without master secret"));
  EXPECT_FALSE(t.read_protected);
  EXPECT_EQ(sent_alerts(t), std::vector<str>{alert(2, 10)});
}

TEST(TlsHandshakeChangeCipherSpec, DtlsWaitsForTheLateKeyExchange) {
  tls_log logged;
  tls t;
  t.dtls = true;
  t.receive_change_cipher_spec(str::str_repeat(1, 1));
  EXPECT_TRUE(logged.has("DTLS Cannot change chipher spec without master secret"));
  EXPECT_FALSE(t.read_protected);
  EXPECT_FALSE(t.failed);
  EXPECT_TRUE(t.output_queue.empty());
}

// A datagram anybody can send ends nothing: a DTLS record that fails its
// check is dropped, and the genuine record with its number still counts.
TEST(TlsDtlsRecords, ForgedRecordIsDroppedWithoutAlert) {
  for (uint16_t suite : {0xC013, 0xC02F}) {
    SCOPED_TRACE(suite);
    pair p(suite, dtls12_version, true);
    const str genuine = p.client.protect_record(tls_application_data, str("genuine"));
    str forged = genuine;
    forged.set_at(forged.length() - 1, static_cast<char>(forged.at(forged.length() - 1) ^ 1));
    tls_log logged;
    EXPECT_EQ(p.server.dtls_receive(forged), str());
    const std::vector<std::string> lines = logged.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("DTLS Bad Record Mac", 0) == 0; }));
    EXPECT_FALSE(p.server.failed);
    EXPECT_TRUE(p.server.output_queue.empty());
    EXPECT_EQ(p.server.dtls_receive(genuine), str("genuine"));
    EXPECT_EQ(p.server.dtls_receive(genuine), str());  // now it is a repetition
  }
}

TEST(TlsHandshakeChangeCipherSpec, ServerAnswersWithItsOwnAndKeys) {
  tls t;
  t.version = two_bytes(tls12_version);
  t.cipher_suite = two_bytes(0x002F);
  t.params.master_secret = str::str_repeat(7, 48);
  t.receive(tls_record_bytes(tls_change_cipher_spec, 0x0303, str::str_repeat(1, 1)));
  EXPECT_TRUE(t.read_protected);
  EXPECT_TRUE(t.write_protected);
  EXPECT_EQ(t.params.cipher, 2u);
  const std::vector<record> out = split_records(t.send(str()));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].type, tls_change_cipher_spec);
  EXPECT_EQ(out[0].fragment, str::str_repeat(1, 1));
}

TEST(TlsHandshakeAlerts, ReceivedAlerts) {
  const struct {
    str data;
    const char* line;  // nullptr: nothing logged
    uint32_t level;
    bool session_removed;
  } rows[] = {
      {alert(2, 40), "Alert Fatal (2): Handshake failure (40)", 5, true},
      {alert(2, 0), "Alert Fatal (2): Close notify (0)", 8, true},
      {alert(3, 99), "Alert Unknown level (3): Unknown (99)", 5, true},
      {alert(1, 42), "Alert Warning (1): Bad certificate (42)", 5, false},
      {str::str_repeat(2, 1), nullptr, 0, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.line ? r.line : "one byte");
    tls_log logged;
    const str id = str::str_repeat(5, 32);
    tls_sessions[id].lifetime = 3600;
    tls t;
    t.session_id = id;
    t.receive(tls_record_bytes(tls_alert, 0x0303, r.data));
    if (r.line) {
      ASSERT_TRUE(logged.has(r.line));
      for (const log_entry& e : system_log.entries) {
        if (to_std(e.text) == r.line) {
          EXPECT_EQ(e.level, r.level);
        }
      }
    } else {
      EXPECT_TRUE(logged.lines().empty());
    }
    EXPECT_EQ(tls_sessions.count(id) == 0, r.session_removed);
    EXPECT_TRUE(sent_alerts(t).empty());
    tls_sessions.clear();
  }
}

TEST(TlsHandshakeAlerts, CloseNotifyIsAnsweredOnce) {
  tls_log logged;
  tls t;
  t.receive(tls_record_bytes(tls_alert, 0x0303, alert(1, 0)));
  EXPECT_TRUE(logged.has("Received closure alert"));
  EXPECT_TRUE(t.closed);
  EXPECT_EQ(sent_alerts(t), std::vector<str>{alert(1, 0)});
  // Once closing, received bytes are dropped; a second one fed to the
  // handshake directly is not answered either.
  t.receive_alert(alert(1, 0));
  EXPECT_TRUE(sent_alerts(t).empty());
  EXPECT_EQ(logged.count("Received closure alert"), 2);
}

// DTLS reassembly: the chunks of one message, delivered in many orders.
TEST(TlsDtlsReassembly, FragmentsInAnyOrderCompleteOnce) {
  const str body = pattern(3000, 4);
  const str a = fragment(99, body, 1, 0, 1400);
  const str b = fragment(99, body, 1, 1400, 1400);
  const str c = fragment(99, body, 1, 2800, 200);
  const str overlap = fragment(99, body, 1, 1000, 1000);
  const str tail = fragment(99, body, 1, 2500, 500);
  const std::vector<std::vector<str>> orders = {
      {a, b, c},
      {c, b, a},
      {b, a, a, c},
      {c, overlap, a, tail, b},
      {a + c, b},  // two fragments in one record
      {fragment(99, body, 1, 0, 1), fragment(99, body, 1, 1, 2998), fragment(99, body, 1, 2999, 1)},
      {tail, fragment(99, body, 1, 0, 2600)},
  };
  for (size_t i = 0; i < orders.size(); ++i) {
    SCOPED_TRACE(i);
    tls_log logged;
    tls t;
    at_sequence(t, 0);
    for (const str& record : orders[i]) t.receive_dtls_handshake(record);
    EXPECT_EQ(logged.count("DTLS Ignoring handshake type 99"), 1);
    EXPECT_EQ(t.transcript, unfragmented(99, body, 1));
    // Everything again: nothing new, nothing runs.
    for (const str& record : orders[i]) t.receive_dtls_handshake(record);
    EXPECT_EQ(logged.count("DTLS Ignoring handshake type 99"), 1);
    EXPECT_EQ(t.transcript, unfragmented(99, body, 1));
    EXPECT_FALSE(t.failed);
  }
}

TEST(TlsDtlsReassembly, SequenceWindow) {
  tls_log logged;
  tls t;
  at_sequence(t, 3);
  const str body = pattern(100, 5);
  t.receive_dtls_handshake(fragment(99, body, 4, 0, 50));
  ASSERT_EQ(t.expected_message_sequence, 4);
  for (uint32_t old : {2u, 3u, 6u}) t.receive_dtls_handshake(unfragmented(98, body, old));
  EXPECT_EQ(logged.count("DTLS Ignoring handshake type 98"), 0);
  // The next message waits until this one is whole.
  t.receive_dtls_handshake(unfragmented(97, body, 5));
  EXPECT_EQ(logged.count("DTLS Ignoring handshake type 97"), 0);
  t.receive_dtls_handshake(fragment(99, body, 4, 50, 50));
  EXPECT_EQ(logged.count("DTLS Ignoring handshake type 99"), 1);
  t.receive_dtls_handshake(unfragmented(97, body, 5));
  EXPECT_EQ(logged.count("DTLS Ignoring handshake type 97"), 1);
  EXPECT_EQ(t.expected_message_sequence, 5);
  EXPECT_EQ(t.transcript, unfragmented(99, body, 4) + unfragmented(97, body, 5));
}

TEST(TlsDtlsReassembly, FirstMessageOpensThePeersFlight) {
  const str body = pattern(100, 5);
  // A server starts with a Client Hello, a client with a Server Hello or a
  // Hello Verify Request; whatever overtook them waits for the peer's
  // retransmission.
  const struct {
    uint32_t connection_end;
    uint32_t type;
    bool taken;
  } rows[] = {{0, 11, false}, {0, 2, false}, {0, 1, true}, {1, 1, false}, {1, 11, false},
              {1, 2, true},   {1, 3, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.type);
    tls t;
    t.dtls = true;
    t.params.connection_end = r.connection_end;
    t.receive_dtls_handshake(fragment(r.type, body, 1, 0, 40));  // a first chunk only
    EXPECT_EQ(t.expected_message_sequence, r.taken ? 1 : -1);
  }
}

TEST(TlsDtlsReassembly, BadFragments) {
  const str body = pattern(100, 6);
  const struct {
    const char* name;
    str record;
    const char* line;
    bool fails;
  } rows[] = {
      {"too long", str::str_repeat(99, 1) + u24(tls_max_handshake_message + 1) + two_bytes(1) + u24(0) +
                       u24(10) + pattern(10, 1),
       "DTLS Handshake message of 102401 bytes is too long", true},
      {"beyond its message", fragment(99, body, 1, 0, 100).left(6) + u24(90) + u24(20) + pattern(20, 1),
       "DTLS Dropped a handshake fragment beyond its message (90+20 of 100 bytes)", false},
      {"cut short", fragment(99, body, 1, 0, 100).left(60), "DTLS Dropped 60 bytes of an incomplete handshake fragment",
       false},
      {"short header", str("abc"), "DTLS Dropped 3 bytes of an incomplete handshake fragment", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    tls_log logged;
    tls t;
    at_sequence(t, 0);
    t.receive_dtls_handshake(r.record);
    EXPECT_TRUE(logged.has(r.line));
    EXPECT_EQ(t.failed, r.fails);
    EXPECT_TRUE(t.transcript.empty());
    if (r.fails) {
      ASSERT_EQ(t.output_queue.size(), 1u);
      EXPECT_EQ(t.output_queue.begin()->second.payload, alert(2, 47));
    }
  }
  // A fragment whose header disagrees with the message being collected.
  tls_log logged;
  tls t;
  at_sequence(t, 0);
  t.receive_dtls_handshake(fragment(99, body, 1, 0, 50));
  t.receive_dtls_handshake(fragment(98, body, 1, 50, 50));
  EXPECT_TRUE(logged.has("DTLS Dropped a handshake fragment that does not match its message"));
  EXPECT_EQ(logged.count("DTLS Ignoring handshake type 99"), 0);
  t.receive_dtls_handshake(fragment(99, body, 1, 50, 50));
  EXPECT_EQ(logged.count("DTLS Ignoring handshake type 99"), 1);
}

TEST(TlsDtlsReassembly, EmptyMessageAndHelloVerifyRequest) {
  tls_log logged;
  tls t;
  at_sequence(t, 0);
  t.params.connection_end = 1;
  t.transcript = str("first client hello");
  t.receive_dtls_handshake(unfragmented(99, str(), 1));
  EXPECT_EQ(logged.count("DTLS Ignoring handshake type 99"), 1);
  t.receive_dtls_handshake(unfragmented(99, str(), 1));
  EXPECT_EQ(logged.count("DTLS Ignoring handshake type 99"), 1);
  // A Hello Verify Request empties the transcript and does not enter it
  // (the Client Hello it asks for may follow there).
  const str verify_request = unfragmented(3, str("\xfe\xff\x01\x07", 4), 2);
  t.receive_dtls_handshake(verify_request);
  EXPECT_LT(t.transcript.find(str("first client hello")), 0);
  EXPECT_LT(t.transcript.find(verify_request), 0);
  EXPECT_EQ(t.expected_message_sequence, 2);
}

TEST(TlsDtlsSending, MessagesAreCutIntoFragments) {
  tls t;
  t.dtls = true;
  t.version = two_bytes(dtls12_version);
  t.next_message_sequence = 1;
  const str certificate = pattern(3000, 7);
  t.send_handshake(99, certificate);
  t.send_handshake(98, str());  // an empty message still goes out as one fragment
  ASSERT_EQ(t.output_queue.size(), 4u);
  const int32_t offsets[] = {0, 1400, 2800};
  const int32_t lengths[] = {1400, 1400, 200};
  auto entry = t.output_queue.begin();
  for (int i = 0; i < 3; ++i, ++entry) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entry->second.content_type, tls_handshake);
    EXPECT_EQ(entry->second.handshake_type, 99u);
    EXPECT_EQ(entry->second.payload, fragment(99, certificate, 1, offsets[i], lengths[i]));
  }
  EXPECT_EQ(entry->second.payload, unfragmented(98, str(), 2));
  EXPECT_EQ(t.next_message_sequence, 3u);
  EXPECT_EQ(t.transcript, unfragmented(99, certificate, 1) + unfragmented(98, str(), 2));

  // Another tls puts the fragments back together.
  tls peer;
  at_sequence(peer, 0);
  for (auto it = t.output_queue.rbegin(); it != t.output_queue.rend(); ++it)
    peer.receive_dtls_handshake(it->second.payload);
  // Sent in reverse, the empty message came before its turn and was
  // dropped; the retransmission brings it.
  peer.receive_dtls_handshake(t.output_queue.rbegin()->second.payload);
  EXPECT_EQ(peer.transcript, t.transcript);
}

TEST(TlsDtlsSending, MessageBeyondTwentyFragmentsIsRefused) {
  tls_log logged;
  tls t;
  t.dtls = true;
  t.send_handshake(11, pattern(28000, 8));
  EXPECT_EQ(t.output_queue.size(), 20u);
  EXPECT_FALSE(t.failed);
  t.output_queue.clear();
  t.transcript.clear();
  t.send_handshake(11, pattern(30000, 8));
  EXPECT_TRUE(logged.has("DTLS Handshake message of 30000 bytes is too long to send"));
  EXPECT_TRUE(t.failed);
  ASSERT_EQ(t.output_queue.size(), 1u);
  EXPECT_EQ(t.output_queue.begin()->second.payload, alert(2, 80));
  EXPECT_TRUE(t.transcript.empty());
}

TEST(TlsDtlsSending, ServerChangeCipherSpecReplacesItsFlight) {
  tls server;
  server.dtls = true;
  server.version = two_bytes(dtls12_version);
  server.cipher_suite = two_bytes(0xC009);
  server.params.master_secret = str::str_repeat(9, 48);
  server.send_handshake(2, pattern(80, 1));
  server.send_handshake(14, str());
  server.receive_change_cipher_spec(str::str_repeat(1, 1));
  ASSERT_EQ(server.output_queue.size(), 1u);
  EXPECT_EQ(server.output_queue.begin()->second.content_type, tls_change_cipher_spec);
  EXPECT_TRUE(server.read_protected);
  // The same ChangeCipherSpec again, from a repeated datagram.
  server.receive_change_cipher_spec(str::str_repeat(1, 1));
  EXPECT_EQ(server.output_queue.size(), 1u);
  server.send_finished();
  const std::map<uint32_t, str> datagrams = server.dtls_flight();
  ASSERT_EQ(datagrams.size(), 2u);
  EXPECT_EQ(datagrams.at(0).at(0), tls_change_cipher_spec);
  EXPECT_EQ(datagrams.at(1).at(4), 1);  // the Finished in epoch 1

  // A client keeps its flight.
  tls client;
  client.dtls = true;
  client.params.connection_end = 1;
  client.send_handshake(16, pattern(66, 1));
  client.send_change_cipher_spec();
  EXPECT_EQ(client.output_queue.size(), 2u);
}

TEST(TlsDtlsSending, FlightIsBounded) {
  tls_log logged;
  tls t;
  t.dtls = true;
  for (int i = 0; i < dtls_max_flight_records + 5 && !t.failed; ++i) t.send_handshake(99, str("x"));
  EXPECT_TRUE(t.failed);
  EXPECT_TRUE(logged.has("DTLS Handshake flight too long"));
}

void retransmit_callback() {}

TEST(TlsDtlsControl, StartAndReset) {
  tls t;
  t.started = false;
  t.check_server_certificate = true;
  t.output_queue[0] = {str("old"), tls_handshake, 1};
  t.next_queue_key = 1;
  t.start_dtls(false);
  EXPECT_TRUE(t.dtls);
  EXPECT_TRUE(t.started);
  EXPECT_TRUE(t.flight_ready);
  EXPECT_FALSE(t.check_server_certificate);
  EXPECT_TRUE(t.output_queue.empty());
  EXPECT_EQ(t.next_queue_key, 0u);
  EXPECT_EQ(t.expected_message_sequence, -1);
  EXPECT_EQ(t.retransmit_interval, 1u);
  EXPECT_EQ(t.params.connection_end, 0u);

  t.srtp_keys_ready = true;
  t.retransmit_interval = 8;
  t.retransmit_timer.callback(ctrl_timer_queue, 60000000000LL, callback_argument(&retransmit_callback));
  t.peer_groups = {23};
  t.dtls_fragments_received = {{0, 10}};
  EXPECT_TRUE(t.peer_supports_group(23));
  EXPECT_FALSE(t.peer_supports_group(24));
  t.reset();
  EXPECT_FALSE(t.dtls);
  EXPECT_FALSE(t.started);
  EXPECT_FALSE(t.srtp_keys_ready);
  EXPECT_FALSE(t.flight_ready);
  EXPECT_EQ(t.retransmit_interval, 1u);
  EXPECT_FALSE(t.retransmit_timer.is_armed());  // a reset connection is not retransmitted
  EXPECT_TRUE(t.peer_groups.empty());
  EXPECT_TRUE(t.dtls_fragments_received.empty());
  EXPECT_TRUE(t.check_server_certificate);
  EXPECT_TRUE(t.send_finished_after_peer);
}

TEST(TlsFieldReaders, ReadsNeverPassTheEnd) {
  const str m("\x03" "abc" "\x00\x02" "de" "\x05" "xy", 11);
  int32_t at = 0;
  EXPECT_EQ(read_vector8(m, at), str("abc"));
  EXPECT_EQ(at, 4);
  EXPECT_EQ(read_vector16(m, at), str("de"));
  EXPECT_EQ(at, 8);
  EXPECT_EQ(read_field(m, at, 1), str("\x05", 1));
  // A length that runs past the end yields what is there and moves the
  // position by the full length.
  at = 8;
  EXPECT_EQ(read_vector8(m, at), str("xy"));
  EXPECT_EQ(at, 14);
  EXPECT_EQ(read_field(m, at, 2), str());
  EXPECT_EQ(at, 16);
  EXPECT_EQ(read_vector16(m, at), str());  // prefix past the end counts as 0
  EXPECT_EQ(at, 18);
  at = 10;
  EXPECT_EQ(read_vector16(m, at), str());  // half a prefix
  EXPECT_EQ(at, 12);

  const struct {
    int32_t length;
    int which;  // 0 field of 4, 1 vector8, 2 vector16
  } short_rows[] = {{3, 0}, {0, 1}, {1, 2}};
  for (const auto& r : short_rows) {
    SCOPED_TRACE(r.which);
    const str whole = str("\x09\x09\x09", 3).left(r.length);
    at = 0;
    const str got = r.which == 0 ? read_field(whole, at, 4)
                    : r.which == 1 ? read_vector8(whole, at)
                                   : read_vector16(whole, at);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(at, r.length);
  }
  // A huge claimed length does not wrap the position.
  at = 0x7ffffff0;
  read_field(m, at, 0x7fffffff);
  EXPECT_GT(at, 0);
}

}  // namespace
