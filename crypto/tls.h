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
#include <utility>
#include <vector>

#include "crypto/aes.h"
#include "crypto/certificate.h"
#include "crypto/p256.h"
#include "crypto/rc4.h"
#include "crypto/rsa.h"
#include "foundation/str.h"
#include "foundation/timer.h"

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
  tls_decryption_failed = 21,
  tls_record_overflow = 22,
  tls_handshake_failure = 40,
  tls_unsupported_certificate = 43,
  tls_certificate_unknown = 46,
  tls_illegal_parameter = 47,
  tls_unknown_ca = 48,
  tls_decrypt_error = 51,
  tls_protocol_version = 70,
  tls_internal_error = 80,
};

// Handshake message types.
enum tls_handshake_type : uint32_t {
  tls_hello_request = 0,
  tls_client_hello = 1,
  tls_server_hello = 2,
  tls_hello_verify_request = 3,
  tls_certificate_message = 11,
  tls_server_key_exchange = 12,
  tls_certificate_request_message = 13,
  tls_server_hello_done = 14,
  tls_certificate_verify = 15,
  tls_client_key_exchange = 16,
  tls_finished = 20,
};

// Largest fragment a peer may send: 2^14 bytes of plaintext plus the
// expansion that protection may add.
constexpr int32_t tls_max_fragment = 16384 + 2048;

// Largest handshake message body taken from a peer (the certificate-list
// limit common TLS stacks use); a longer one ends the handshake.
constexpr int32_t tls_max_handshake_message = 102400;
// Largest transcript of one connection: a peer that keeps sending messages
// ends the handshake instead of growing it.
constexpr int32_t tls_max_transcript = 262144;
// DTLS: handshake bytes per fragment, and fragments per message sent.
constexpr int32_t dtls_fragment_size = 1400;
constexpr int32_t dtls_max_fragments = 20;
// DTLS: records a flight may hold.
constexpr int32_t dtls_max_flight_records = 128;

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

// Readers of handshake message fields. Each reads at position and moves it
// past the field: n bytes; a field behind a 1-byte length; a field behind a
// 2-byte big-endian length. A read never goes beyond the end of message:
// when the message is shorter than n (or than the length prefix) the field
// is empty and position moves to the end; otherwise the field is what is
// there, up to its length, and position moves by the field's full length.
str read_field(const str& message, int32_t& position, int32_t n);
str read_vector8(const str& message, int32_t& position);
str read_vector16(const str& message, int32_t& position);

class tls {
 public:
  // DTLS-SRTP results.
  str srtp_keying_material;  // 60 bytes once a DTLS handshake finished
  str srtp_profile;          // 2 bytes from the peer's use_srtp extension
  str srtp_mki;
  bool started = false;          // start_dtls ran; the WebRTC owner starts once
  bool srtp_keys_ready = false;  // DTLS finished and srtp_keying_material exported

  // DTLS retransmission, worked by the owner: it transmits the flight when
  // flight_ready is set, then re-arms retransmit_timer, doubling the delay.
  bool flight_ready = false;
  uint32_t retransmit_interval = 1;  // seconds
  timer retransmit_timer;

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
  // The message being reassembled: its 12-byte header in unfragmented form
  // (offset 0, fragment length = message length), then the body, sized to
  // the message once its first fragment arrives.
  str dtls_handshake_buffer;
  // Body ranges of dtls_handshake_buffer received so far, as sorted
  // disjoint [begin, end) pairs; the message is complete when one pair
  // covers the whole body.
  std::vector<std::pair<int32_t, int32_t>> dtls_fragments_received;
  uint32_t next_message_sequence = 0;  // message_seq of the next message sent
  uint32_t next_queue_key = 0;
  int32_t expected_message_sequence = -1;  // message_seq last started; -1 before any
  std::map<uint32_t, queued_record> output_queue;  // the current flight, in queued order

  // Handshake objects.
  ::certificate certificate;  // presented, or in DTLS received from the peer
  ::rsa_key rsa_key;
  p256_state ecdhe;
  std::vector<uint32_t> offered_suites;
  std::vector<uint32_t> peer_groups;  // named groups of the client's supported_groups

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
  str handshake_buffer;  // TLS handshake bytes not yet cut into messages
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
  str transcript;  // every handshake message so far with its header, for Finished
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
  // One received record; false when it failed its protection check (TLS
  // then sent the fatal alert; DTLS drops the record).
  bool process_record(uint32_t content_type, const str& record_version, const str& fragment);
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

  // Handshake framing, dispatch and connection control (tls_handshake.cpp).
  // A client: reset, set_tls_parameters and the setters, then start_client
  // and send("") for the Client Hello bytes. A server needs no start: the
  // first Client Hello fed to receive starts it.
  void start_client();
  // DTLS without a full reset: a client queues its Client Hello; both sides
  // set flight_ready so that the owner transmits.
  void start_dtls(bool client);
  // Content of one record of type 22 (TLS, DTLS), 20 and 21.
  void receive_handshake(const str& data);
  void receive_dtls_handshake(const str& data);
  void receive_change_cipher_spec(const str& data);
  void receive_alert(const str& data);
  // Frames one message, adds it to the transcript and sends it (TLS) or
  // queues its fragments in the flight (DTLS).
  void send_handshake(uint32_t type, const str& body);
  void send_change_cipher_spec();
  void receive_hello_request(const str& body);
  // Whether the client listed the named group.
  bool peer_supports_group(uint32_t group) const;

  // Key derivation, record MAC and Finished (tls_keys.cpp).
  // The master secret from the pre-master value; writes the key log.
  void make_master_secret(const str& premaster);
  // Suite parameters, key block and the cipher states of both directions.
  void perform_change_cipher_spec();
  str record_mac(bool writing, uint32_t content_type, const str& record_version,
                 const str& sequence, const str& data);
  // 12 bytes: of the own Finished (outgoing) or of the one expected.
  str finished_verify_data(bool outgoing);
  void receive_finished(const str& body);
  void send_finished();
  // The PRF of the connection's version.
  str prf(const str& secret, const str& label, const str& seed, uint32_t length) const;

  // Hello, certificate and key exchange messages (t2)
  //
  // Names of the handshake description and the fields that hold them here:
  // client = params.connection_end, master_secret/client_random/
  // server_random = params.*, handshake_messages = transcript, handshake_in
  // = handshake_buffer, connected = established, read_cipher_active =
  // read_protected, write_cipher_active = write_protected, alert_sent =
  // failed, closing = closed, finished_pending = send_finished_after_peer,
  // sessions_enabled = session_cache, owner_index = log_domain, flight =
  // output_queue, flight_next = next_queue_key, dtls_send_seq =
  // next_message_sequence, dtls_recv_seq = expected_message_sequence,
  // dtls_reassembly = dtls_handshake_buffer, client_hello_version =
  // client_version, cookie = dtls_cookie, peer_name =
  // client_certificate_domain, server_certificate_name =
  // peer_certificate_name, ecdh_key = ecdhe, tlsc_min/max_version =
  // client_min/max_version, tls_min/max_version = server_min/max_version,
  // bulk_cipher/block_size/block_cipher/mac_algorithm = params.cipher/
  // block_length/cbc/mac, write/read_sequence = write/read_sequence_number.
  // Operations: log_step = log_data, log_detail = log_debug, send_record =
  // protect_record, receive_record = process_record, flight_datagrams =
  // dtls_flight, is_rsa_suite & co. = suite_is_rsa & co., set_session_lifetime
  // = apply_session_duration; tls_sessions with store_session and
  // resume_session (tls_params.h).
  void send_client_hello();
  void receive_client_hello(const str& body);
  void send_server_hello();
  void receive_server_hello(const str& body);
  void receive_hello_verify_request(const str& body);
  // The server's choice among the client's suites (2 bytes each), or empty.
  str choose_cipher_suite(const str& offered);
  void send_certificate();
  void send_certificate_request();
  void send_hello_done();
  void receive_certificate(const str& body);
  void receive_certificate_request(const str& body);
  void receive_server_hello_done(const str& body);
  void send_certificate_verify();
  void receive_certificate_verify(const str& body);
  void send_server_key_exchange();
  void receive_server_key_exchange(const str& body);
  void send_client_key_exchange();
  void receive_client_key_exchange(const str& body);
  // Server: the leaf of the client's certificate, whose key checks the
  // Certificate Verify, and the name of a chain that verified, which
  // becomes client_certificate_domain only once that signature checks out.
  ::certificate peer_certificate;
  str unconfirmed_peer_name;
  // Server: the client signalled secure renegotiation (RFC 5746); the
  // Server Hello confirms it.
  bool secure_renegotiation = false;
  // Whether a received message is for this side (the client's when
  // for_client); if not, logs "<message> received on a ... connection" and
  // sends the fatal unexpected_message alert.
  bool message_for_this_side(bool for_client, const char* message);
  // End of the hello, certificate and key exchange block.

 private:
  // Decryption and checks of one protected record; false when it fails.
  bool unprotect(uint32_t content_type, const str& record_version, str& data);
  // After a record failed its check: the fatal alert on TLS.
  void refuse_record();
  // Runs the step of one complete handshake message.
  void dispatch_handshake(uint32_t type, const str& body);
  // One DTLS fragment at the front of data, used bytes in used.
  void take_dtls_fragment(const str& data, int32_t& used);
  // Appends a message to the transcript; false (after the alert) when the
  // transcript would outgrow its limit.
  bool add_to_transcript(const str& message);
  // Queues one record of the DTLS flight; false (after the alert) when the
  // flight is full.
  bool queue_flight_record(const str& payload, uint32_t content_type, uint32_t handshake_type);
};

// Hello, certificate and key exchange messages (t2): helpers.
// Reading of a handshake message field with a 3-byte length, and with a
// length of width (1 or 2) bytes, as the certificate messages need them.
str read_vector24(const str& data, int32_t& position);
str read_vector_n(const str& data, int32_t& position, int32_t width);
// One DER element: tag, length (short or long form), content.
str asn1_encode(uint32_t tag, const str& content);
// Whether the certificate name pattern ("*.example.com" or a plain name)
// covers name, ASCII case ignored.
bool certificate_name_matches(const str& pattern, const str& name);
// A value as 2 and 3 big-endian bytes, and a field read as a big-endian
// number (0 when empty).
str tls_u16(uint32_t value);
str tls_u24(uint32_t value);
uint32_t tls_field_value(const str& field);
// The DER DigestInfo header of a SHA-256 digest (19 bytes).
str tls_sha256_digest_info();
// Sets the ECDSA signing scalar (big-endian bytes) and loads the curve.
void p256_set_signing_key(p256_state& key, const str& scalar);
// A handshake signature over data checked with the public key of signer's
// leaf: algorithm 0x0401 RSA with SHA-256, 0x0403 and 0x0203 ECDSA with
// SHA-256 and SHA-1, or 0 for the forms of TLS 1.0 and 1.1 (RSA over MD5
// and SHA-1, ECDSA over SHA-1; signer.is_ec chooses). 1 valid, 0 not, -1
// when signer has no public key of that kind.
int32_t check_handshake_signature(const certificate& signer, uint32_t algorithm, const str& data,
                                  const str& signature);
