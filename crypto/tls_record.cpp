// The TLS and DTLS record layer of a tls: cutting input into records, the
// DTLS replay check, removing and applying record protection (RC4 or
// AES-CBC with an HMAC, AES-GCM), alerts and the DTLS flight.
//
// The CBC check is built so that a peer learns nothing from the time it
// takes: padding and MAC are checked on every record whatever the padding
// says, the MAC is compared without a secret-dependent memory index, the
// hash runs the same number of blocks for every padding length, and a bad
// padding, a short record and a bad MAC all end in the same alert.
#include <cstring>
#include <utility>

#include "crypto/digest.h"
#include "crypto/tls.h"
#include "foundation/str_util.h"

namespace {

int32_t mac_length(uint32_t mac) {
  switch (mac) {
    case 1:
      return 16;
    case 2:
      return 20;
    case 3:
      return 32;
    default:
      return 0;
  }
}

str u16_bytes(uint32_t value) {
  return str::str_chars2(static_cast<char>(value >> 8), static_cast<char>(value));
}

// All ones when a < b, else zero; a and b below 2^32.
inline uint32_t ct_less(uint32_t a, uint32_t b) {
  return 0u - static_cast<uint32_t>((static_cast<uint64_t>(a) - b) >> 63);
}

inline uint32_t ct_is_zero(uint32_t a) {
  return 0u - static_cast<uint32_t>((static_cast<uint64_t>(a) - 1) >> 63);
}

// 64-byte blocks the hash of an HMAC's inner message of n bytes after the
// 13 header bytes runs: the key block, the message, the 0x80 byte and the
// 8-byte length.
inline uint32_t hmac_inner_blocks(uint32_t n) { return (64 + 13 + n + 9 + 63) / 64; }

// count compressions of the given hash on nothing, to even out the work of
// the MAC.
void dummy_compressions(uint32_t mac, uint32_t count) {
  static const uint8_t block[64] = {};
  md5_context m;
  sha1_context s1;
  sha256_context s2;
  switch (mac) {
    case 1:
      md5_init(m);
      for (uint32_t i = 0; i < count; ++i) md5_update(m, block, 64);
      break;
    case 2:
      sha1_init(s1);
      for (uint32_t i = 0; i < count; ++i) sha1_update(s1, block, 64);
      break;
    default:
      sha256_init(s2);
      for (uint32_t i = 0; i < count; ++i) sha256_update(s2, block, 64);
      break;
  }
}

enum check_result { check_ok, check_padding, check_size, check_mac };

// Appends without copying when the buffer is empty, the common case of a
// whole record per read.
void append_shared(str& to, const str& bytes) {
  if (to.empty())
    to = bytes;
  else
    to += bytes;
}

}  // namespace

str tls::receive(const str& bytes) {
  if (!closed) append_shared(received_bytes, bytes);
  int32_t used = 0;
  while (!failed && received_bytes.length() - used >= 5) {
    const uint32_t type = received_bytes.at(used);
    const int32_t length = received_bytes.at(used + 3) << 8 | received_bytes.at(used + 4);
    if (length > tls_max_fragment) {
      log(3, str::format("Record too long (%d bytes)", fmt_int(length)));
      send_alert(tls_record_overflow, tls_level_fatal);
      break;
    }
    if (received_bytes.length() - used < length + 5) break;
    const str record_version = received_bytes.substr(used + 1, 2);
    const str fragment = received_bytes.substr(used + 5, length);
    used += length + 5;
    process_record(type, record_version, fragment);
  }
  if (used > 0) {
    str rest = received_bytes.substr_from(used);
    received_bytes = std::move(rest);
  }
  str out = std::move(application_data);
  application_data.clear();
  return out;
}

str tls::dtls_receive(const str& datagram) {
  append_shared(received_bytes, datagram);
  dtls = true;
  int32_t used = 0;
  while (!failed && received_bytes.length() - used >= 13) {
    const uint32_t type = received_bytes.at(used);
    const int32_t length = received_bytes.at(used + 11) << 8 | received_bytes.at(used + 12);
    if (received_bytes.length() - used < length + 13) break;
    if (length > tls_max_fragment) {
      log(3, str::format("Record too long (%d bytes)", fmt_int(length)));
      send_alert(tls_record_overflow, tls_level_fatal);
      break;
    }
    const int32_t epoch = received_bytes.at(used + 3) << 8 | received_bytes.at(used + 4);
    const int32_t sequence = static_cast<int32_t>(
        static_cast<uint32_t>(received_bytes.at(used + 7)) << 24 |
        static_cast<uint32_t>(received_bytes.at(used + 8)) << 16 |
        static_cast<uint32_t>(received_bytes.at(used + 9)) << 8 | received_bytes.at(used + 10));
    auto highest = dtls_highest_sequence.find(epoch);
    if (highest != dtls_highest_sequence.end() && sequence <= highest->second) {
      log(7, str::format("Ignored packet with sequence number %d.%d", fmt_int(epoch),
                         fmt_int(sequence)));
      used += length + 13;
      continue;
    }
    read_sequence_number = received_bytes.substr(used + 3, 8);
    log(9, str::format("Received packet with sequence number %d.%d", fmt_int(epoch),
                       fmt_int(sequence)));
    const str record_version = received_bytes.substr(used + 1, 2);
    const str fragment = received_bytes.substr(used + 13, length);
    used += length + 13;
    if (established && (type == tls_change_cipher_spec || type == tls_alert || type == tls_handshake))
      continue;
    // Only a record that passed its check moves the replay window: a forged
    // one must not make the genuine record with its number look repeated.
    if (process_record(type, record_version, fragment)) dtls_highest_sequence[epoch] = sequence;
  }
  // A DTLS record never spans datagrams: what is left of this one cannot be
  // completed by the next, and kept it would garble every later datagram.
  if (!failed && used < received_bytes.length())
    log(5, str::format("Dropped %d bytes of an incomplete record",
                       fmt_int(received_bytes.length() - used)));
  received_bytes.clear();
  str out = std::move(application_data);
  application_data.clear();
  return out;
}

bool tls::process_record(uint32_t content_type, const str& record_version, const str& fragment) {
  str data = fragment;
  if (read_protected && !unprotect(content_type, record_version, data)) return false;
  switch (content_type) {
    case tls_change_cipher_spec:
      receive_change_cipher_spec(data);
      break;
    case tls_alert:
      receive_alert(data);
      break;
    case tls_handshake:
      if (dtls)
        receive_dtls_handshake(data);
      else
        receive_handshake(data);
      break;
    case tls_application_data:
      // Data that arrives before both Finished messages are checked comes
      // from a peer that nobody has authenticated yet.
      if (!established) {
        log(3, str("Application data before the handshake finished"));
        send_alert(tls_unexpected_message, tls_level_fatal);
        break;
      }
      append_shared(application_data, data);
      break;
    default:
      log(5, str::format("Received unknown type %d on record layer", fmt_int(static_cast<int>(content_type))));
      break;
  }
  return true;
}

bool tls::unprotect(uint32_t content_type, const str& record_version, str& data) {
  const uint32_t cipher = params.cipher;
  const bool block_cipher = cipher == 2 || cipher == 3;
  if (cipher == 1) data = rc4_crypt(read_rc4, data);

  if (block_cipher && params.aead) {
    const str sequence = read_sequence_number;
    read_sequence_number = bytes_increment(read_sequence_number);
    // The record's own version goes into the additional data, so a record
    // whose header was altered fails like any other forgery.
    str plain;
    bool opened = false;
    if (data.length() >= 8 + 16) {
      const str rest = data.substr_from(8);
      str additional = sequence;
      additional.append_char(static_cast<char>(content_type));
      additional += record_version;
      additional += u16_bytes(static_cast<uint32_t>(rest.length() - 16));
      opened = read_aes.decrypt(rest, additional, data.left(8), plain);
    }
    if (!opened) {
      log(3, str("Bad Record Mac"));
      refuse_record();
      return false;
    }
    data = plain;
    return true;
  }

  if (block_cipher) {
    // A peer that pads never sends a torn block.
    if (data.length() % 16 != 0) {
      log(3, str("Bad Record Mac Size"));
      refuse_record();
      return false;
    }
    str plain;
    (void)read_aes.decrypt(data, empty_str, empty_str, plain);
    data = plain;
    if (dtls || is_tls11() || is_tls12()) data = data.substr_from(16);
  }

  const int32_t mac_size = mac_length(params.mac);
  const bool padded = params.cbc == 1 && !data.empty();
  if (mac_size == 0 && !padded) return true;

  const int32_t length = data.length();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(data.data());
  const uint32_t len = static_cast<uint32_t>(length);
  uint32_t padding_good = ~0u;
  uint32_t mac_fits = length >= mac_size ? ~0u : 0u;
  uint32_t removed = 0;
  if (padded) {
    const uint32_t n = p[length - 1];
    uint32_t bad = 0;
    const uint32_t scan = len < 256 ? len : 256;
    for (uint32_t i = 0; i < scan; ++i) bad |= ct_less(i, n + 1) & (p[len - 1 - i] ^ n);
    padding_good = ct_less(n, len) & ct_is_zero(bad);
    mac_fits = ct_less(n + static_cast<uint32_t>(mac_size), len);
    // A bad padding counts as none, so the MAC is still computed.
    const uint32_t good = padding_good & mac_fits;
    removed = (good & (n + 1)) | (~good & 1u);
  }

  check_result result = check_ok;
  int32_t data_length = 0;
  if (mac_size == 0) {
    data_length = length - static_cast<int32_t>(removed);
    if (!padding_good) result = check_padding;
  } else if (length < mac_size + (padded ? 1 : 0)) {
    // Too short to hold a MAC whatever the padding says; the length is no
    // secret.
    result = !padding_good ? check_padding : check_size;
  } else {
    const str sequence = read_sequence_number;
    read_sequence_number = bytes_increment(read_sequence_number);
    data_length = length - static_cast<int32_t>(removed) - mac_size;
    const str expected =
        record_mac(false, content_type, record_version, sequence, data.left(data_length));
    p = reinterpret_cast<const uint8_t*>(data.data());  // the ring changed meanwhile
    if (padded) {
      const uint32_t longest = len - 1 - static_cast<uint32_t>(mac_size);
      dummy_compressions(params.mac, hmac_inner_blocks(longest) -
                                         hmac_inner_blocks(static_cast<uint32_t>(data_length)));
    }
    // Compare against the MAC wherever the padding put it, reading every
    // position it may occupy; the expected value sits in one cache line.
    alignas(64) uint8_t want[64] = {};
    memcpy(want, expected.data(), static_cast<size_t>(expected.length() < 64 ? expected.length() : 64));
    const uint32_t mac_len = static_cast<uint32_t>(mac_size);
    const uint32_t start = len > 256 + mac_len ? len - 256 - mac_len : 0;
    const uint32_t at = static_cast<uint32_t>(data_length);
    uint32_t diff = 0;
    for (uint32_t i = start; i < len; ++i) {
      const uint32_t k = i - at;
      diff |= ct_less(k, mac_len) & (p[i] ^ want[k & 63]);
    }
    if (!padding_good)
      result = check_padding;
    else if (!mac_fits)
      result = check_size;
    else if (!ct_is_zero(diff))
      result = check_mac;
  }

  switch (result) {
    case check_ok:
      data = data.left(data_length);
      return true;
    case check_padding:
      log(3, str("Bad Record Mac Padding"));
      break;
    case check_size:
      log(3, str("Bad Record Mac Size"));
      break;
    case check_mac:
      log(3, str("Bad Record Mac"));
      break;
  }
  refuse_record();
  return false;
}

void tls::refuse_record() {
  // A datagram anybody can send: DTLS drops a record that fails its check
  // instead of ending the connection, as retransmitted records of the
  // earlier epoch do too.
  if (!dtls) send_alert(tls_bad_record_mac, tls_level_fatal);
}

str tls::protect_record(uint32_t content_type, const str& data) {
  const int32_t total = data.length();
  for (int32_t offset = 0; offset < total;) {
    str piece = data.substr(offset, 16384);
    offset += piece.length();
    str sequence;
    str explicit_iv;
    if (write_protected) {
      sequence = write_sequence_number;
      if (!dtls) write_sequence_number = bytes_increment(write_sequence_number);
      const int32_t plain_length = piece.length();
      const uint32_t cipher = params.cipher;
      const bool block_cipher = cipher == 2 || cipher == 3;
      if (params.mac != 0 && !params.aead)
        piece += record_mac(true, content_type, version, sequence, piece);
      if (params.cbc == 1 && !params.aead) {
        const int32_t block = static_cast<int32_t>(params.block_length);
        const int32_t r = block > 0 ? (piece.length() + 1) % block : 0;
        const int32_t n = r == 0 ? 0 : block - r;
        piece += str::str_repeat_uchar(static_cast<unsigned char>(n), n + 1);
      }
      if (cipher == 1) {
        piece = rc4_crypt(write_rc4, piece);
      } else if (block_cipher && params.aead) {
        str additional = sequence;
        additional.append_char(static_cast<char>(content_type));
        additional += version;
        additional += u16_bytes(static_cast<uint32_t>(plain_length));
        piece = write_aes.encrypt(piece, additional, sequence);
      } else if (block_cipher) {
        // The random first block, ciphered on the running chain, is the
        // record's IV; the chain then runs on into the data.
        if (dtls || is_tls11() || is_tls12())
          explicit_iv = write_aes.encrypt(random_bytes(static_cast<int>(params.block_length)), empty_str, empty_str);
        piece = write_aes.encrypt(piece, empty_str, empty_str);
      }
    }
    // GCM sends the sequence number as its explicit nonce in front.
    const bool nonce = write_protected && params.aead && (params.cipher == 2 || params.cipher == 3);
    const int32_t length = piece.length() + (nonce ? 8 : 0) + explicit_iv.length();
    str record;
    record.reserve(length + 13);
    record.append_char(static_cast<char>(content_type));
    record += version;
    if (dtls) {
      record += write_sequence_number;
      record += u16_bytes(static_cast<uint32_t>(length));
      if (nonce) record += sequence;
      record += explicit_iv;
      record += piece;
      write_epoch_sequence = bytes_increment(write_epoch_sequence);
      write_sequence_number = write_epoch + write_epoch_sequence;
      return record;
    }
    record += u16_bytes(static_cast<uint32_t>(length));
    if (nonce) record += sequence;
    record += explicit_iv;
    record += piece;
    append_shared(wire_output, record);
  }
  return str();
}

str tls::send(const str& data) {
  append_shared(pending_application_data, data);
  if (!pending_application_data.empty() && established && params.cipher != 0) {
    protect_record(tls_application_data, pending_application_data);
    pending_application_data.clear();
  }
  str out = std::move(wire_output);
  wire_output.clear();
  return out;
}

std::map<uint32_t, str> tls::dtls_flight() {
  std::map<uint32_t, str> datagrams;
  uint32_t index = 0;
  for (auto entry = output_queue.begin(); entry != output_queue.end();) {
    const queued_record& message = entry->second;
    const bool finished = message.content_type == tls_handshake && message.handshake_type == 20;
    if (finished && !write_protected) {
      write_protected = true;
      if (write_epoch.at(0) == 0 && write_epoch.at(1) == 0) {
        write_epoch = bytes_increment(write_epoch);
        std::swap(write_epoch_sequence, other_epoch_sequence);
        write_sequence_number = write_epoch + write_epoch_sequence;
      }
    } else if (!finished && write_protected &&
               (message.content_type == tls_change_cipher_spec ||
                message.content_type == tls_handshake)) {
      write_protected = false;
      write_epoch = str::str_repeat(0, 2);
      std::swap(write_epoch_sequence, other_epoch_sequence);
      write_sequence_number = write_epoch + write_epoch_sequence;
    }
    datagrams[index++] = protect_record(message.content_type, message.payload);
    if (message.content_type == tls_alert || message.content_type == tls_application_data)
      entry = output_queue.erase(entry);
    else
      ++entry;
  }
  return datagrams;
}

void tls::send_alert(uint32_t description, uint32_t level) {
  // An alert before any version was agreed: DTLS peers read only DTLS
  // versions, and FE FF is one every DTLS peer takes.
  if (version.empty())
    version = dtls ? str::str_chars2(static_cast<char>(0xFE), static_cast<char>(0xFF))
                   : str::str_chars2(3, 3);
  const str alert = str::str_chars2(static_cast<char>(level), static_cast<char>(description));
  log_data(str("Send Alert"), alert);
  if (dtls) {
    queued_record& entry = output_queue[next_queue_key++];
    entry.payload = alert;
    entry.content_type = tls_alert;
    entry.handshake_type = 0;
    // The owner sends a ready flight at once; otherwise the alert would wait
    // for the next retransmission, or never leave once the owner gives up.
    flight_ready = true;
  } else {
    protect_record(tls_alert, alert);
  }
  if (description == tls_close_notify && level == tls_level_warning)
    closed = true;
  else
    failed = true;
}
