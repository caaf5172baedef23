// The client side of NTLM authentication (NTLMSSP): the negotiate message,
// the parse of a server's challenge into an ntlm_context, the authenticate
// message answering it, and the hashes, responses, keys and signatures
// behind them.
//
// Only NTLMv2 is spoken: no LM or NTLMv1 response is ever computed (both
// fall to an offline search of the password from one captured exchange).
// The session key and the client challenge come from the secure random
// source as full random bytes.
//
// A self-contained library over byte strings: no locks, no I/O, no logging;
// a context belongs to one caller. Shared by both halves (mail and web
// clients, SIP authentication).
#pragma once

#include <cstdint>

#include "foundation/str.h"

// Flag bits of the messages.
enum ntlm_flag : uint32_t {
  NEGOTIATE_UNICODE = 0x00000001,
  NEGOTIATE_OEM = 0x00000002,
  REQUEST_TARGET = 0x00000004,
  NEGOTIATE_SIGN = 0x00000010,
  NEGOTIATE_SEAL = 0x00000020,
  NEGOTIATE_DATAGRAM_STYLE = 0x00000040,
  NEGOTIATE_LAN_MANAGER_KEY = 0x00000080,
  NEGOTIATE_NETWARE = 0x00000100,
  NEGOTIATE_NTLM = 0x00000200,
  NEGOTIATE_ANONYMOUS = 0x00000800,
  NEGOTIATE_DOMAIN_SUPPLIED = 0x00001000,
  NEGOTIATE_WORKSTATION_SUPPLIED = 0x00002000,
  NEGOTIATE_LOCAL_CALL = 0x00004000,
  NEGOTIATE_ALWAYS_SIGN = 0x00008000,
  TARGET_TYPE_DOMAIN = 0x00010000,
  TARGET_TYPE_SERVER = 0x00020000,
  TARGET_TYPE_SHARE = 0x00040000,
  NEGOTIATE_NTLM2_KEY = 0x00080000,
  REQUEST_INIT_RESPONSE = 0x00100000,
  REQUEST_ACCEPT_RESPONSE = 0x00200000,
  REQUEST_NON_NT_SESSION_KEY = 0x00400000,
  NEGOTIATE_TARGET_INFO = 0x00800000,
  NEGOTIATE_128 = 0x20000000,
  NEGOTIATE_KEY_EXCHANGE = 0x40000000,
  NEGOTIATE_56 = 0x80000000,
};

struct ntlm_context {
  bool valid = false;          // the challenge message was understood
  int64_t time = 0;            // seconds since 1970, for a challenge without timestamp
  uint32_t flags = 0;          // the challenge's; the authenticate message's once built
  str server_challenge;        // 8 bytes
  str client_challenge;        // 8 bytes, set by ntlm_v2_blob
  uint32_t payload_offset = 0; // the next free payload offset while building
  str session_base_key;        // 16 bytes, set by ntlm_v2_response
  str exported_session_key;    // 16 bytes when NEGOTIATE_KEY_EXCHANGE is set
  str domain;                  // the challenge's target name; later the domain sent
  str target_info;             // the challenge's target information as received
  str netbios_domain;
  str netbios_computer;
  str dns_domain;
  str dns_computer;
  str timestamp;               // 8 bytes of pair 7, raw; empty without one

  // Parses the base64 challenge message; `valid` tells whether it was one.
  ntlm_context(const str& challenge_base64, int64_t time_seconds);

  bool has_flags(uint32_t mask) const { return (flags & mask) == mask; }
  bool uses_128_ntlm2() const { return has_flags(NEGOTIATE_128 | NEGOTIATE_NTLM2_KEY); }
  // The authenticate message's flags from the challenge's (stored in flags).
  uint32_t set_response_flags();
  // Each byte followed by a zero byte when forced or Unicode is negotiated.
  str encode_text(const str& text, bool force) const;
  // Appends the payload to `payloads` and its 8-byte buffer to `buffers`.
  void add_payload(str& buffers, str& payloads, const str& payload);
  // The exported session key under RC4 keyed by the session base key when
  // NEGOTIATE_KEY_EXCHANGE is set; else empty.
  str session_key_field() const;
};

// The 32-byte negotiate message (OEM and NTLM, no domain or workstation).
str ntlm_negotiate_message();
// The base64 authenticate message answering the context's challenge for
// the user ("domain\user" names the domain too) and password.
str ntlm_authenticate_message(ntlm_context& context, const str& user, const str& password);
// The names of the set flags, blank-separated.
str ntlm_flag_names(const ntlm_context& context);

// MD4 of the password, each byte followed by a zero byte.
str ntlm_nt_hash(const str& password);
// HMAC-MD5 keyed with the NT hash over the encoded upper-case user and the
// domain as given.
str ntlm_v2_hash(const ntlm_context& context, const str& password, const str& user, const str& domain);
// Always empty: no LM response is sent.
str ntlm_lmv2_response(const ntlm_context& context, const str& v2_hash);
// Proof and blob; sets the session base key and the client challenge.
str ntlm_v2_response(ntlm_context& context, const str& v2_hash);
// 01 01 00 00, 4 zero bytes, timestamp, client challenge, 4 zero bytes,
// target info, 4 zero bytes; draws a new client challenge.
str ntlm_v2_blob(ntlm_context& context);
// The challenge's timestamp, or the context's time in 100 ns since 1601.
str ntlm_timestamp(const ntlm_context& context);

// Message signatures with the fixed sequence number 100, as 32 lower-case
// hex digits.
str ntlm_sign_v1(const str& message, const str& key);
str ntlm_sign_v2(const str& message, const str& signing_key, const str& sealing_key);
