// One end of one TLS or DTLS connection, client or server side: the record
// layer with its buffers, sequence numbers and cipher states, the working
// data of the handshake, the limits and options taken from the settings, and
// the identity under which the connection logs.
//
// A tls owns no socket. Its owner (an HTTP server connection, the SMTP and
// IMAP clients, an outgoing SIP connection, the web client, the WebRTC call)
// embeds it, feeds it the bytes read from the network (receive,
// dtls_receive) and writes out what it produces (send, dtls_flight). The
// object is reused from connection to connection after reset.
//
// Every tls, and the session store beside it (tls_params.h), belongs to the
// control side: it is used by one thread at a time with ctrl_run_mutex held,
// or during start-up before the threads run. It has no lock of its own.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "crypto/aes.h"
#include "crypto/certificate.h"
#include "crypto/p256.h"
#include "crypto/rc4.h"
#include "crypto/rsa.h"
#include "foundation/str.h"

// Content types of the record layer.
enum tls_content_type : uint32_t {
  tls_change_cipher_spec = 20,
  tls_alert = 21,
  tls_handshake = 22,
  tls_application_data = 23,
};

// Alert levels and the descriptions this side sends itself.
enum tls_alert_code : uint32_t {
  tls_level_warning = 1,
  tls_level_fatal = 2,
  tls_close_notify = 0,
  tls_unexpected_message = 10,
  tls_bad_record_mac = 20,
  tls_record_overflow = 22,
};

// Largest fragment a peer may send: 2^14 bytes of plaintext plus the
// expansion that protection may add.
constexpr int32_t tls_max_fragment = 16384 + 2048;

// One message of the current DTLS flight.
struct queued_record {
  str payload;
  uint32_t content_type = 0;    // 20, 21 or 22
  uint32_t handshake_type = 0;  // for content type 22; 0 otherwise
};

struct security_parameters {
  uint32_t connection_end = 0;  // 1 client, 0 server
  uint32_t cipher = 0;          // 0 none, 1 RC4-128, 2 AES-128, 3 AES-256
  uint32_t block_length = 1;    // 16 for AES
  uint32_t cbc = 0;             // 1: records padded for CBC
  uint32_t aead = 0;            // 1: AES-GCM
  uint32_t mac = 0;             // 0 none, 1 HMAC-MD5, 2 HMAC-SHA1, 3 HMAC-SHA256
  str master_secret;            // 48 bytes once derived
  str client_random;
  str server_random;
  str client_write_mac_secret;
  str server_write_mac_secret;
};

// Protocol versions as wire values.
constexpr uint32_t ssl30_version = 0x0300;
constexpr uint32_t tls10_version = 0x0301;
constexpr uint32_t tls11_version = 0x0302;
constexpr uint32_t tls12_version = 0x0303;
constexpr uint32_t tls13_version = 0x0304;
constexpr uint32_t dtls10_version = 0xFEFF;
constexpr uint32_t dtls12_version = 0xFEFD;

// Cipher-suite properties of a 2-byte big-endian suite code; an unknown
// code answers like 0x0000 (no, 0 and a block length of 1).
bool suite_is_rsa(const str& suite);
bool suite_is_ecdsa(const str& suite);
bool suite_is_ecdhe(const str& suite);
uint32_t suite_cipher(const str& suite);
uint32_t suite_mac(const str& suite);
uint32_t suite_block_length(const str& suite);
bool suite_is_cbc(const str& suite);
bool suite_is_gcm(const str& suite);

// The bytes read as a big-endian number plus one, same length; all 0xFF
// wraps to all zero.
str bytes_increment(const str& bytes);

class tls {
 public:
  // DTLS-SRTP results.
  str srtp_keying_material;  // 60 bytes once a DTLS handshake finished
  str srtp_profile;          // 2 bytes from the peer's use_srtp extension
  str srtp_mki;

  // Record-layer buffers.
  str fingerprint;               // of the local DTLS certificate, for the SDP
  str received_bytes;            // not yet cut into records
  str pending_application_data;  // waits for the handshake to finish
  str wire_output;               // TLS records for the wire
  str application_data;          // decrypted, not yet taken by the owner
  bool dtls = false;

  // DTLS record state.
  str write_epoch;           // 2 bytes
  str write_epoch_sequence;  // 6 bytes, next record written in write_epoch
  str other_epoch_sequence;  // 6 bytes, kept for the epoch not in use
  str dtls_handshake_buffer;
  uint32_t next_message_sequence = 0;
  uint32_t next_queue_key = 0;
  int32_t expected_message_sequence = -1;
  std::map<uint32_t, queued_record> output_queue;  // the current flight, in queued order

  // Handshake objects.
  ::certificate certificate;  // presented, or in DTLS received from the peer
  ::rsa_key rsa_key;
  p256_state ecdhe;
  std::vector<uint32_t> offered_suites;

  // Cipher states, keyed by the handshake when it derives the key block.
  rc4_state read_rc4;
  rc4_state write_rc4;
  aes read_aes;   // decrypts
  aes write_aes;  // encrypts

  security_parameters params;

  // Sequence numbers.
  str write_sequence_number;  // 8 bytes; DTLS: epoch and sequence of the next record
  str read_sequence_number;   // 8 bytes; DTLS: of the record being processed
  std::map<int32_t, int32_t> dtls_highest_sequence;  // epoch -> highest accepted

  // Version, options and names.
  str version;  // 2 bytes, empty until the handshake sets it
  bool rc4_enabled = false;
  uint32_t client_min_version = tls12_version;
  uint32_t client_max_version = tls12_version;
  uint32_t server_min_version = tls12_version;
  uint32_t server_max_version = tls12_version;
  uint32_t dtls_min_version = dtls10_version;
  uint32_t dtls_max_version = dtls12_version;
  str client_version;
  str handshake_buffer;
  str session_id;
  str dtls_cookie;
  str log_prefix;
  str client_certificate_domain;
  str peer_certificate_name;
  bool check_server_certificate = true;
  bool session_cache = false;
  bool send_finished_after_peer = true;
  bool established = false;
  bool read_protected = false;
  bool write_protected = false;
  bool failed = false;  // a fatal alert was sent: no further input is processed
  str certificate_request;
  str domain;
  str server_name;
  int32_t log_domain = 0;
  bool request_client_certificate = false;
  bool alert_received = false;
  bool closed = false;  // this side sent close_notify: new input is dropped
  bool incoming = false;  // set by the acceptor: this side answers as the server
  str cipher_suite;     // 2 bytes once negotiated
  str transcript;
  str key_log_file;

  tls();
  ~tls();

  // Object life and identity.
  // Back to the state of a new object for the next connection; keeps the
  // version limits, rc4_enabled, key_log_file and fingerprint.
  void reset();
  void set_log_prefix(const str& name);  // "%s: "
  void set_client_role(bool check_certificate);
  void set_owner_index(int32_t domain_id);
  void set_session_cache(bool on);
  void set_domain(const str& name);
  void set_server_name(const str& name);
  // Marks the connection as DTLS and fills fingerprint from the DTLS
  // certificate of domain: SHA-256 of the chain, "AB:CD:..." (95 characters).
  void dtls_fingerprint();

  // Logging, category TLS.
  void log(int level, const str& text);
  void log_debug(const str& text);
  // Level 9; data shown as hex (at most 8 bytes) or as its first and last
  // four bytes. Never pass secrets.
  void log_data(const str& text, const str& data);

  // Version tests on version.
  bool is_ssl3() const;
  bool is_tls11() const;
  bool is_tls12() const;
  bool client_offered_suite(uint32_t code) const;

  // Pseudo-random functions: TLS 1.0/1.1 and DTLS 1.0, and TLS 1.2.
  static str prf_tls10(const str& secret, const str& label, const str& seed, uint32_t length);
  static str prf_tls12(const str& secret, const str& label, const str& seed, uint32_t length);

  // Record layer (tls_record.cpp).
  // Appends TLS input, processes every whole record, returns the decrypted
  // application data.
  str receive(const str& bytes);
  // The same for one DTLS datagram.
  str dtls_receive(const str& datagram);
  // Queues application data (sent once established); returns and empties
  // the bytes for the wire.
  str send(const str& data);
  // The datagrams of the current flight, built again on every call.
  std::map<uint32_t, str> dtls_flight();
  void send_alert(uint32_t description, uint32_t level);
  void process_record(uint32_t content_type, const str& record_version, const str& fragment);
  // TLS: appends the records to wire_output and returns empty. DTLS:
  // returns the one record built.
  str protect_record(uint32_t content_type, const str& data);

  // Parameters and session store (tls_params.cpp).
  void set_parameters(const str& client_min, const str& client_max, const str& server_min,
                      const str& server_max, const str& dtls_min, const str& dtls_max,
                      const str& rc4_word, const str& key_log_name);
  // Timer callback of a stored session: removes it.
  static void session_delete(const str& id);
  // The stored session of this connection takes the lifetime of the setting
  // tls_session_duration from its next store or resumption on.
  void apply_session_duration();
  // After a full server handshake with session_cache and a session id:
  // files cipher suite, master secret and client certificate domain and
  // arms the entry's delete timer for its lifetime.
  void store_session();
  // A Client Hello naming id: copies the stored suite, master secret and
  // client certificate domain into the connection, re-arms the timer. False
  // when id is not stored or session_cache is off.
  bool resume_session(const str& id);

  // Handshake steps the record layer calls (tls_handshake_*.cpp).
  str record_mac(bool writing, uint32_t content_type, const str& record_version,
                 const str& sequence, const str& data);
  void receive_change_cipher_spec(const str& payload);
  void receive_alert(const str& payload);
  void handshake_input(const str& bytes);
  void dtls_handshake_input(const str& bytes);
  void send_change_cipher_spec();
  void derive_keys();
  void start_client();
  void start_dtls(bool client);

 private:
  // Decryption and checks of one protected record; false after the alert.
  bool unprotect(uint32_t content_type, const str& record_version, str& data);
};
