// A received DTMF event relayed by the legs that take this leg's media: the
// relay leaves a telephone-event frame first in their sender queue, and on
// each packet time the sending side sends the event on as RFC 4733 packets
// (an update per packet at one time stamp, then three end packets) when the
// leg has a telephone-event payload type, or as the key's tone in its audio
// codec when it has none. Media thread, srv_run_mutex held.
#include "server/media/rfc4733_events.h"


#include "foundation/clock.h"
#include "server/call_port/call_port.h"
#include "server/media/rtp_clock.h"
#include "server/media/rtp_packet.h"
#include "server/media/sender_ring.h"

namespace {

// One table per tone: a whole number of periods of a sine of amplitude 2000
// from phase 0, truncated toward zero and held within -1999..1999.
constexpr int16_t row_697[23] = {0,     1039,  1775,  1995,  1633,  796,  -272, -1262,
                                 -1884, -1958, -1461, -539,  539,   1461, 1958, 1884,
                                 1262,  272,   -796,  -1633, -1995, -1775, -1039};
constexpr int16_t row_770[52] = {0,     1136,  1870,  1941,  1326,  241,   -929,  -1770, -1985, -1497, -478,
                                 709,   1645,  1999,  1645,  709,   -478,  -1497, -1985, -1770, -929,  241,
                                 1326,  1941,  1870,  1136,  0,     -1136, -1870, -1941, -1326, -241,  929,
                                 1770,  1985,  1497,  478,   -709,  -1645, -1999, -1645, -709,  478,   1497,
                                 1985,  1770,  929,   -241,  -1326, -1941, -1870, -1136};
constexpr int16_t row_852[47] = {0,     1239,  1945,  1814,  902,   -398,  -1527, -1998, -1610, -528,
                                 780,   1753,  1972,  1341,  133,   -1131, -1910, -1866, -1019, 266,
                                 1437,  1989,  1685,  656,   -656,  -1685, -1989, -1437, -266,  1019,
                                 1866,  1910,  1131,  -133,  -1341, -1972, -1753, -780,  528,   1610,
                                 1998,  1527,  398,   -902,  -1814, -1945, -1239};
constexpr int16_t row_941[17] = {0,    1347, 1991, 1596,  367,   -1052, -1923, -1790, -722,
                                 722,  1790, 1923, 1052,  -367,  -1596, -1991, -1347};
constexpr int16_t column_1209[53] = {0,     1624,  1894,  584,   -1213, -1999, -1117, 696,   1929,  1553,  -118,
                                     -1691, -1853, -469,  1305,  1992,  1017,  -806,  -1957, -1475, 236,   1751,
                                     1805,  353,   -1393, -1978, -913,  913,   1978,  1393,  -353,  -1805, -1751,
                                     -236,  1475,  1957,  806,   -1017, -1992, -1305, 469,   1853,  1691,  118,
                                     -1553, -1929, -696,  1117,  1999,  1213,  -584,  -1894, -1624};
constexpr int16_t column_1336[6] = {0, 1732, 1732, 0, -1732, -1732};
constexpr int16_t column_1477[65] = {0,     1833,  1464,  -663,  -1994, -929,  1252,  1929,  288,   -1698, -1645,
                                     384,   1952,  1175,  -1013, -1985, -571,  1528,  1792,  -96,   -1870, -1397,
                                     754,   1999,  842,   -1326, -1902, -193,  1747,  1589,  -478,  -1971, -1096,
                                     1096,  1971,  478,   -1589, -1747, 193,   1902,  1326,  -842,  -1999, -754,
                                     1397,  1870,  96,    -1792, -1528, 571,   1985,  1013,  -1175, -1952, -384,
                                     1645,  1698,  -288,  -1929, -1252, 929,   1994,  663,   -1464, -1833};

struct tone_table {
  const int16_t* samples;
  int32_t length;
};
template <int32_t n>
constexpr tone_table table_of(const int16_t (&samples)[n]) {
  return {samples, n};
}

constexpr tone_table rows[4] = {table_of(row_697), table_of(row_770), table_of(row_852), table_of(row_941)};
constexpr tone_table columns[3] = {table_of(column_1209), table_of(column_1336), table_of(column_1477)};

// Row and column of each key 0-11.
constexpr int8_t key_row[dtmf_tone_key_count] = {3, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3};
constexpr int8_t key_column[dtmf_tone_key_count] = {1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 2};

constexpr uint8_t event_volume = 0x0A;  // -10 dBm0
constexpr uint8_t event_end = 0x80;
constexpr int32_t end_copies = 3;

// One event packet out as audio packets go. A leg that waits for its DTLS
// keys sends nothing in the clear.
void send_event_datagram(call_port& leg, const str& packet, const str& plain) {
  if (leg.media_held_back()) return;
  send_rtp_datagram(leg, packet, plain, leg.capturing() ? clock_ns() : 0);
}

void advance_after_event_packet(call_port& leg, int32_t copies, int32_t packet_length) {
  leg.tx_packets += copies;
  leg.tx_octets += copies * (packet_length - rtp_header_size);
  leg.tx_seq += 1;
  leg.tx_timestamp = static_cast<int32_t>(static_cast<uint32_t>(leg.tx_timestamp) +
                                          static_cast<uint32_t>(leg.packet_size) * 8u);
}

}  // namespace

str dtmf_tone_fill(dtmf_tone& tone, int32_t key) {
  int16_t out[dtmf_tone_samples] = {};
  if (key >= 0 && key < dtmf_tone_key_count) {
    if (key != tone.key) {
      tone.reset();
      tone.key = key;
    }
    const tone_table& low = rows[key_row[key]];
    const tone_table& high = columns[key_column[key]];
    int32_t l = tone.low_position;
    int32_t h = tone.high_position;
    for (int16_t& sample : out) {
      sample = static_cast<int16_t>(low.samples[l] + high.samples[h]);
      if (++l == low.length) l = 0;
      if (++h == high.length) h = 0;
    }
    tone.low_position = l;
    tone.high_position = h;
  }
  return str(out, sizeof out);
}

str call_port::build_event_packet(int32_t key, int32_t duration, bool end, str& plain) {
  const int32_t payload_type = payload_map.payload_type_of(codec_id_telephone_event);
  unsigned char header[rtp_header_size];
  write_rtp_header(header, event_started ? 0 : 0x80, payload_type, static_cast<uint32_t>(tx_seq),
                   static_cast<uint32_t>(event_timestamp), reinterpret_cast<const unsigned char*>(local_ssrc.data()));
  event_started = true;
  talkspurt_started = false;
  const unsigned char body[4] = {static_cast<unsigned char>(key),
                                 static_cast<unsigned char>(end ? event_end | event_volume : event_volume),
                                 static_cast<unsigned char>(duration >> 8), static_cast<unsigned char>(duration)};
  str packet(header, rtp_header_size);
  const str payload(body, sizeof body);
  if (srtp_tx_key.empty()) {
    packet += payload;
    plain = packet;
    return packet;
  }
  plain = packet + payload;
  packet += srtp_tx.protect_rtp(payload, static_cast<uint32_t>(tx_seq));
  packet += srtp_tx.rtp_tag(packet);
  return packet;
}

void call_port::send_dtmf_tone(int32_t key) {
  if (tx_codec < 0) return;
  const int32_t payload_type = payload_map.payload_type_of(tx_codec);
  if (payload_type < 0) return;
  str samples;
  for (int32_t t = 0; t < packet_size; t += 10) samples += dtmf_tone_fill(dtmf_send_tone, key);
  if (!talkspurt_started) tx_codec_state.reset_codec(tx_codec);
  send_rtp_inband_payload(*this, codec_encode(tx_codec_state, tx_codec, samples), payload_type);
}

void call_port::send_rtp_event() {
  const bool with_events = payload_map.payload_type_of(codec_id_telephone_event) >= 0;
  for (const sender_queue& q : senders) {
    if (q.source_port < 0 || q.audio_mode) continue;
    if (ring_count(q) > 0 && q.codecs[q.read] == codec_id_telephone_event) continue;
    // The event this queue carried has ended: its last packet, then audio
    // again from both queues, whatever they held.
    if (event_key >= 0 && !with_events) {
      send_dtmf_tone(event_key);
      dtmf_send_tone.reset();
    } else if (event_key >= 0) {
      event_duration += packet_size * 8;
      str plain;
      const str packet = build_event_packet(event_key, event_duration, true, plain);
      for (int32_t copy = 0; copy < end_copies; ++copy) send_event_datagram(*this, packet, plain);
      advance_after_event_packet(*this, end_copies, packet.length());
      event_id = str();
    }
    for (sender_queue& each : senders) {
      each.audio_mode = true;
      each.read = each.write = 0;
    }
    return;
  }
  for (const sender_queue& q : senders) {
    if (q.source_port < 0 || q.audio_mode) continue;
    const str& frame = q.frames[q.read];
    const str id = frame.left(4);
    if (id != event_id) {
      event_id = id;
      event_timestamp = tx_timestamp;
      event_key = frame.at(4);
      event_duration = 0;
    }
    if (!with_events) {
      send_dtmf_tone(event_key);
      return;
    }
    event_duration += packet_size * 8;
    str plain;
    const str packet = build_event_packet(event_key, event_duration, false, plain);
    send_event_datagram(*this, packet, plain);
    advance_after_event_packet(*this, 1, packet.length());
    return;
  }
}
