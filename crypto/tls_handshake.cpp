// The handshake layer of a tls: cutting handshake records into messages
// (TLS) or putting DTLS fragments back together, the transcript, the
// dispatch of each message to its step, the framing of the messages the
// steps send, ChangeCipherSpec, received alerts and the owner's control
// calls.
//
// What a peer sends here is bounded: a message longer than
// tls_max_handshake_message, a transcript beyond tls_max_transcript and a
// DTLS flight beyond dtls_max_flight_records end the handshake with a fatal
// alert instead of growing a buffer.
#include <cstring>

#include "crypto/tls.h"
#include "crypto/tls_params.h"

namespace {

str u16_bytes(uint32_t value) {
  return str::str_chars2(static_cast<char>(value >> 8), static_cast<char>(value));
}

str u24_bytes(uint32_t value) {
  return str::str_chars3(static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                         static_cast<char>(value));
}

int32_t u24_at(const str& data, int32_t at) {
  return data.at(at) << 16 | data.at(at + 1) << 8 | data.at(at + 2);
}

// Moves a read position on without wrapping, however long the field claims
// to be.
int32_t advance(int32_t position, int64_t by) {
  const int64_t next = static_cast<int64_t>(position) + by;
  return next > INT32_MAX ? INT32_MAX : static_cast<int32_t>(next);
}

// The bytes of the field at position, as far as the message holds them.
str field_at(const str& message, int32_t position, int32_t n) {
  if (position >= message.length() || n <= 0) return str();
  return message.substr(position, n);
}

// The length prefix of width bytes at position; 0 when it runs past the end.
int32_t prefix_at(const str& message, int32_t position, int32_t width) {
  if (position < 0 || static_cast<int64_t>(position) + width > message.length()) return 0;
  int32_t value = 0;
  for (int32_t i = 0; i < width; ++i) value = value << 8 | message.at(position + i);
  return value;
}

str read_prefixed(const str& message, int32_t& position, int32_t width) {
  if (message.length() < width) {
    position = message.length();
    return str();
  }
  const int32_t n = prefix_at(message, position, width);
  const str out = field_at(message, advance(position, width), n);
  position = advance(position, static_cast<int64_t>(width) + n);
  return out;
}

const char* alert_level_text(uint32_t level) {
  if (level == 1) return "Warning (1)";
  if (level == 2) return "Fatal (2)";
  return nullptr;
}

const char* alert_description_text(uint32_t description) {
  switch (description) {
    case 0: return "Close notify (0)";
    case 10: return "Unexpected message (10)";
    case 20: return "Bad record MAC (20)";
    case 21: return "Decryption failed (21)";
    case 22: return "Record overflow (22)";
    case 30: return "Decompression failure (30)";
    case 40: return "Handshake failure (40)";
    case 41: return "No certificate (41)";
    case 42: return "Bad certificate (42)";
    case 43: return "Unsupported certificate (43)";
    case 44: return "Certificate revoked (44)";
    case 45: return "Certificate expired (45)";
    case 46: return "Certificate unknown (46)";
    case 47: return "Illegal parameter (47)";
    case 48: return "Unknown CA (48)";
    case 49: return "Access denied (49)";
    case 50: return "Decode error (50)";
    case 51: return "Decrypt error (51)";
    case 60: return "Export restriction (60)";
    case 70: return "Protocol version (70)";
    case 71: return "Insufficient security (71)";
    case 80: return "Internal error (80)";
    case 90: return "User canceled (90)";
    case 100: return "No renegotiation (100)";
    case 110: return "Unsupported extension (110)";
    default: return nullptr;
  }
}

// Adds [begin, end) to the sorted disjoint ranges; false when they covered
// it already.
bool add_range(std::vector<std::pair<int32_t, int32_t>>& ranges, int32_t begin, int32_t end) {
  for (const auto& r : ranges)
    if (r.first <= begin && end <= r.second) return false;
  std::vector<std::pair<int32_t, int32_t>> merged;
  merged.reserve(ranges.size() + 1);
  bool placed = false;
  for (const auto& r : ranges) {
    if (r.second < begin) {
      merged.push_back(r);
    } else if (end < r.first) {
      if (!placed) merged.emplace_back(begin, end);
      placed = true;
      merged.push_back(r);
    } else {
      begin = begin < r.first ? begin : r.first;
      end = end > r.second ? end : r.second;
    }
  }
  if (!placed) merged.emplace_back(begin, end);
  ranges = std::move(merged);
  return true;
}

}  // namespace

str read_field(const str& message, int32_t& position, int32_t n) {
  if (n < 0) n = 0;
  if (message.length() < n) {
    position = message.length();
    return str();
  }
  const str out = field_at(message, position, n);
  position = advance(position, n);
  return out;
}

str read_vector8(const str& message, int32_t& position) { return read_prefixed(message, position, 1); }

str read_vector16(const str& message, int32_t& position) { return read_prefixed(message, position, 2); }

// Control calls of the owner.

void tls::start_client() {
  params.connection_end = 1;
  send_client_hello();
}

void tls::start_dtls(bool client) {
  dtls = true;
  started = true;
  srtp_keys_ready = false;
  write_epoch = str::str_repeat(0, 2);
  write_epoch_sequence = str::str_repeat(0, 6);
  other_epoch_sequence = str::str_repeat(0, 6);
  write_sequence_number = write_epoch + write_epoch_sequence;
  next_message_sequence = 0;
  next_queue_key = 0;
  expected_message_sequence = -1;
  dtls_handshake_buffer.clear();
  dtls_fragments_received.clear();
  output_queue.clear();
  retransmit_interval = 1;
  flight_ready = true;
  check_server_certificate = false;
  if (client) {
    params.connection_end = 1;
    send_client_hello();
  }
}

bool tls::peer_supports_group(uint32_t group) const {
  for (uint32_t g : peer_groups)
    if (g == group) return true;
  return false;
}

// Receiving.

void tls::receive_handshake(const str& data) {
  if (handshake_buffer.empty())
    handshake_buffer = data;
  else
    handshake_buffer += data;
  int32_t used = 0;
  while (handshake_buffer.length() - used >= 4) {
    const uint32_t type = handshake_buffer.at(used);
    const int32_t length = u24_at(handshake_buffer, used + 1);
    if (length > tls_max_handshake_message) {
      log(3, str::format("Handshake message of %d bytes is too long", fmt_int(length)));
      send_alert(tls_illegal_parameter, tls_level_fatal);
      handshake_buffer.clear();
      return;
    }
    if (handshake_buffer.length() - used < length + 4) break;
    const str message = handshake_buffer.substr(used, length + 4);
    used += length + 4;
    if (type != tls_hello_request && type != tls_finished && !add_to_transcript(message)) {
      handshake_buffer.clear();
      return;
    }
    dispatch_handshake(type, message.substr_from(4));
    if (type == tls_finished && !failed) {
      if (!add_to_transcript(message)) {
        handshake_buffer.clear();
        return;
      }
      if (send_finished_after_peer) send_finished();
    }
  }
  if (used > 0) {
    str rest = handshake_buffer.substr_from(used);
    handshake_buffer = std::move(rest);
  }
}

void tls::receive_dtls_handshake(const str& data) {
  // A fragment never spans records, so each record is taken on its own.
  int32_t used = 0;
  while (data.length() - used >= 12 && !failed) {
    const int32_t before = used;
    take_dtls_fragment(data, used);
    if (used == before) break;
  }
  if (!failed && used < data.length())
    log(5, str::format("Dropped %d bytes of an incomplete handshake fragment",
                       fmt_int(data.length() - used)));
}

void tls::take_dtls_fragment(const str& data, int32_t& used) {
  const uint32_t type = data.at(used);
  const int32_t length = u24_at(data, used + 1);
  const int32_t sequence = data.at(used + 4) << 8 | data.at(used + 5);
  const int32_t offset = u24_at(data, used + 6);
  const int32_t fragment_length = u24_at(data, used + 9);
  if (data.length() - used - 12 < fragment_length) return;  // the caller reports it
  const str header = data.substr(used, 6);
  const str fragment = data.substr(used + 12, fragment_length);
  used += 12 + fragment_length;

  const int32_t expected = expected_message_sequence;
  if (expected >= 0 && sequence != expected && sequence != expected + 1) return;
  // The first message from the peer opens its flight. Anything else that
  // overtook it would fix the sequence past it and lose it for good; it is
  // dropped instead, and the peer's retransmission brings it in order.
  if (expected < 0 && (params.connection_end == 1
                           ? type != tls_server_hello && type != tls_hello_verify_request
                           : type != tls_client_hello))
    return;
  if (length > tls_max_handshake_message) {
    log(3, str::format("Handshake message of %d bytes is too long", fmt_int(length)));
    send_alert(tls_illegal_parameter, tls_level_fatal);
    return;
  }
  // An empty chunk of a message that has bytes brings nothing.
  if (fragment_length == 0 && length > 0) return;
  if (offset + fragment_length > length) {
    log(5, str::format("Dropped a handshake fragment beyond its message (%d+%d of %d bytes)",
                       fmt_int(offset), fmt_int(fragment_length), fmt_int(length)));
    return;
  }
  const bool current = expected >= 0 && sequence == expected;
  const bool complete = dtls_fragments_received.size() == 1 &&
                        dtls_fragments_received[0].first == 0 &&
                        dtls_fragments_received[0].second == u24_at(dtls_handshake_buffer, 1);
  if (current) {
    if (dtls_handshake_buffer.length() < 12 || complete) return;  // nothing new
    if (dtls_handshake_buffer.left(6) != header) {
      log(5, str("Dropped a handshake fragment that does not match its message"));
      return;
    }
  } else {
    // The next message waits until the current one is whole: starting it
    // would lose the bytes collected, and the peer resends both.
    if (expected >= 0 && !complete && !dtls_handshake_buffer.empty()) return;
    str start = header;
    start += str::str_repeat(0, 3);
    start += u24_bytes(static_cast<uint32_t>(length));
    start += str::str_repeat(0, length);
    dtls_handshake_buffer = std::move(start);
    dtls_fragments_received.clear();
    expected_message_sequence = sequence;
  }
  if (!add_range(dtls_fragments_received, offset, offset + fragment_length)) return;
  if (fragment_length > 0)
    memcpy(dtls_handshake_buffer.writable_data() + 12 + offset, fragment.data(),
           static_cast<size_t>(fragment_length));
  if (dtls_fragments_received.size() != 1 || dtls_fragments_received[0].first != 0 ||
      dtls_fragments_received[0].second != length)
    return;

  const str message = dtls_handshake_buffer;
  if (type == tls_hello_verify_request) {
    transcript.clear();
  } else if (type != tls_hello_request && type != tls_finished && !add_to_transcript(message)) {
    return;
  }
  dispatch_handshake(type, message.substr_from(12));
  if (type == tls_finished && !failed) {
    if (!add_to_transcript(message)) return;
    if (send_finished_after_peer) send_finished();
  }
}

void tls::dispatch_handshake(uint32_t type, const str& body) {
  switch (type) {
    case tls_hello_request:
      receive_hello_request(body);
      return;
    case tls_client_hello:
      receive_client_hello(body);
      return;
    case tls_server_hello:
      receive_server_hello(body);
      return;
    case tls_hello_verify_request:
      if (!dtls) break;
      receive_hello_verify_request(body);
      return;
    case tls_certificate_message:
      receive_certificate(body);
      return;
    case tls_server_key_exchange:
      receive_server_key_exchange(body);
      return;
    case tls_certificate_request_message:
      receive_certificate_request(body);
      return;
    case tls_server_hello_done:
      receive_server_hello_done(body);
      return;
    case tls_certificate_verify:
      receive_certificate_verify(body);
      return;
    case tls_client_key_exchange:
      receive_client_key_exchange(body);
      return;
    case tls_finished:
      receive_finished(body);
      return;
    default:
      break;
  }
  log(6, str::format("Ignoring handshake type %d", fmt_int(static_cast<int32_t>(type))));
}

void tls::receive_hello_request(const str& body) { log_data(str("Receive Hello Request"), body); }

bool tls::add_to_transcript(const str& message) {
  if (transcript.length() + static_cast<int64_t>(message.length()) > tls_max_transcript) {
    log(3, str::format("Handshake too long (%d bytes)",
                       fmt_int(transcript.length() + message.length())));
    send_alert(tls_handshake_failure, tls_level_fatal);
    return false;
  }
  if (transcript.empty())
    transcript = message;
  else
    transcript += message;
  return true;
}

// Sending.

bool tls::queue_flight_record(const str& payload, uint32_t content_type, uint32_t handshake_type) {
  if (output_queue.size() >= static_cast<size_t>(dtls_max_flight_records)) {
    log(3, str("Handshake flight too long"));
    send_alert(tls_internal_error, tls_level_fatal);
    return false;
  }
  queued_record& entry = output_queue[next_queue_key++];
  entry.payload = payload;
  entry.content_type = content_type;
  entry.handshake_type = handshake_type;
  return true;
}

void tls::send_handshake(uint32_t type, const str& body) {
  const int32_t length = body.length();
  if (!dtls) {
    if (length > 0xFFFFFF) {
      log(3, str::format("Handshake message of %d bytes is too long to send", fmt_int(length)));
      send_alert(tls_internal_error, tls_level_fatal);
      return;
    }
    str message;
    message.reserve(length + 4);
    message.append_char(static_cast<char>(type));
    message += u24_bytes(static_cast<uint32_t>(length));
    message += body;
    if (type != tls_hello_request && !add_to_transcript(message)) return;
    protect_record(tls_handshake, message);
    return;
  }

  // A message the flight cannot carry whole is refused rather than sent
  // cut short, which the peer could never complete.
  if (length > dtls_fragment_size * dtls_max_fragments) {
    log(3, str::format("Handshake message of %d bytes is too long to send", fmt_int(length)));
    send_alert(tls_internal_error, tls_level_fatal);
    return;
  }
  const str sequence = u16_bytes(next_message_sequence);
  str unfragmented;
  unfragmented.reserve(length + 12);
  unfragmented.append_char(static_cast<char>(type));
  unfragmented += u24_bytes(static_cast<uint32_t>(length));
  unfragmented += sequence;
  unfragmented += str::str_repeat(0, 3);
  unfragmented += u24_bytes(static_cast<uint32_t>(length));
  unfragmented += body;
  if (type != tls_hello_request && !add_to_transcript(unfragmented)) return;
  int32_t offset = 0;
  do {
    const int32_t n = length - offset < dtls_fragment_size ? length - offset : dtls_fragment_size;
    str fragment;
    fragment.reserve(n + 12);
    fragment += unfragmented.left(6);
    fragment += u24_bytes(static_cast<uint32_t>(offset));
    fragment += u24_bytes(static_cast<uint32_t>(n));
    fragment += body.substr(offset, n);
    if (!queue_flight_record(fragment, tls_handshake, type)) return;
    offset += n;
  } while (offset < length);
  ++next_message_sequence;
}

void tls::send_change_cipher_spec() {
  const str payload = str::str_repeat(1, 1);
  log_data(str("Send Change Cipher Spec"), payload);
  if (!dtls) {
    protect_record(tls_change_cipher_spec, payload);
    write_protected = true;
    return;
  }
  // The server's earlier flight is answered once the client's ChangeCipherSpec
  // arrives: it is not sent again.
  if (params.connection_end == 0) output_queue.clear();
  queue_flight_record(payload, tls_change_cipher_spec, 0);
}

void tls::receive_change_cipher_spec(const str& data) {
  log_data(str("Receive Change Cipher Spec"), data);
  if (params.master_secret.empty()) {
    log(3, str("Cannot change chipher spec without master secret"));
    // Over DTLS the key exchange before it may only be late or lost: the
    // peer's retransmission brings both again, in order.
    if (!dtls) send_alert(tls_unexpected_message, tls_level_fatal);
    return;
  }
  // A repeated DTLS datagram brings the same ChangeCipherSpec again; the
  // keys are in place already.
  if (dtls && read_protected) return;
  read_protected = true;
  if (!write_protected) {
    send_change_cipher_spec();
    perform_change_cipher_spec();
  }
}

void tls::receive_alert(const str& data) {
  if (data.length() < 2) return;
  const uint32_t level = data.at(0);
  const uint32_t description = data.at(1);
  if (level == tls_level_warning && description == tls_close_notify) {
    log(8, str("Received closure alert"));
    if (!closed) send_alert(tls_close_notify, tls_level_warning);
    return;
  }
  const char* level_text = alert_level_text(level);
  const char* description_text = alert_description_text(description);
  const str level_name = level_text ? str(level_text)
                                    : str::format("Unknown level (%d)", fmt_int(static_cast<int32_t>(level)));
  const str description_name =
      description_text ? str(description_text)
                       : str::format("Unknown (%d)", fmt_int(static_cast<int32_t>(description)));
  log(description == 0 ? 8 : 5,
      str::format("Alert %s: %s", fmt_str(level_name), fmt_str(description_name)));
  alert_received = true;
  if (level > tls_level_warning && !session_id.empty()) tls_sessions.erase(session_id);
}
