// The pure readers of a received session description used by the offer and
// answer processing and the pass-through.
#include <cstring>

#include "foundation/encoding.h"
#include "server/call_port/sdp_offer_answer.h"

namespace {

const str word_in("IN");
const str word_ip4("IP4");
const str word_ip6("IP6");
const str rtcp_prefix("a=rtcp:");
constexpr int32_t max_mki_length = 128;

}  // namespace

bool sdp_profile_negotiated(const str& profile) {
  return profile == sdp_transport_avp || profile == sdp_transport_savp ||
         profile == sdp_transport_savpf || profile == sdp_transport_dtls_savpf;
}

bool sdp_offers_t38(const sdp& description) {
  for (const sdp_media& m : description.media)
    if (m.media_type == sdp_media_image && m.transport == sdp_transport_udptl) return true;
  return false;
}

bool sdp_counts_as_audio(const sdp& description, bool search_audio) {
  if (search_audio) {
    for (const sdp_media& m : description.media)
      if (m.media_type == sdp_media_audio) return true;
    return false;
  }
  for (const sdp_media& m : description.media)
    if (m.media_type != sdp_media_audio) return false;
  return true;
}

bool sdp_same_text(const sdp& a, const sdp& b) {
  return a.get_audio_direction() == b.get_audio_direction() &&
         a.to_string(true) == b.to_string(true);
}

int32_t sdp_negotiated_audio_index(const sdp& description) {
  for (size_t i = 0; i < description.media.size(); i++) {
    const sdp_media& m = description.media[i];
    if (m.media_type == sdp_media_audio && sdp_profile_negotiated(m.transport))
      return static_cast<int32_t>(i);
  }
  return -1;
}

str sdp_attribute_name(const str& line) {
  if (line.empty() || line.at(0) != 'a') return str();
  if (line.length() <= 2) return str();
  const str rest = line.substr_from(2);
  const int32_t colon = rest.find_char(':');
  return colon < 0 ? rest : rest.left(colon);
}

str sdp_attribute_value(const str& line) {
  const int32_t colon = line.find_char(':');
  return colon < 0 ? str() : line.substr_from(colon + 1);
}

std::vector<str> sdp_attribute_values(const sdp_media& media, const str& name) {
  std::vector<str> values;
  for (const str& line : media.attributes) {
    if (line.length() < 3 || line.at(0) != 'a' || line.at(1) != '=') continue;
    const int32_t colon = line.find_char(':');
    const int32_t name_end = colon < 0 ? line.length() : colon;
    if (!name.equals_bytes(line.data() + 2, name_end - 2)) continue;
    values.push_back(colon < 0 ? str() : line.substr_from(colon + 1));
  }
  return values;
}

void read_rtcp_attribute(const str& value, ip_endpoint& rtcp) {
  const str v = value.trim_set(white_space);
  rtcp.port = v.field(0, ' ').to_int();
  const str network = v.field(1, ' ');
  const str family = v.field(2, ' ');
  if (network.equals_nocase(word_in) && (family.equals_nocase(word_ip4) || family.equals_nocase(word_ip6)))
    rtcp.address = parse_ip_adr(v.field(3, ' '));
}

void read_media_endpoints(ip_endpoint& rtp, ip_endpoint& rtcp, const std::vector<str>& lines) {
  for (const str& line : lines) {
    if (!line.empty() && line.at(0) == 'c') {
      rtp.address = parse_ip_adr(line.field(2, ' '));
    } else if (line.length() >= 7 && rtcp_prefix.equals_bytes(line.data(), 7)) {
      const std::vector<str> pieces = split_str(line.substr_from(7), ' ');
      if (!pieces.empty()) rtcp.port = pieces[0].to_int();
      if (pieces.size() > 3) rtcp.address = parse_ip_adr(pieces[3]);
    }
  }
}

int32_t sdes_suite_tag_length(const str& suite) {
  static const str suite_80("AES_CM_128_HMAC_SHA1_80");
  static const str suite_32("AES_CM_128_HMAC_SHA1_32");
  if (suite == suite_80) return 10;
  if (suite == suite_32) return 4;
  return -1;
}

bool choose_sdes_crypto(const std::vector<str>& values, sdes_crypto& chosen) {
  for (const str& value : values) {
    const str suite = value.field(1, ' ');
    const int32_t tag_length = sdes_suite_tag_length(suite);
    if (tag_length < 0) continue;
    const str parameters = value.field(2, ' ');
    const int32_t colon = parameters.find_char(':');
    const str key_parameters = colon < 0 ? str() : parameters.substr_from(colon + 1);
    const str key = base64_decode(key_parameters.field(0, '|'));
    // The receive context takes exactly 16 bytes of key and 14 of salt; any
    // other length would key it with garbage or read past the key.
    if (key.length() != 30) continue;
    chosen.tag = value.field(0, ' ').to_int();
    chosen.suite = suite;
    chosen.tag_length = tag_length;
    chosen.key = key;
    const str mki = key_parameters.field(2, '|');
    chosen.has_mki = false;
    if (!mki.empty()) {
      const int32_t mki_colon = mki.find_char(':');
      const int32_t mki_length = mki_colon < 0 ? 0 : mki.substr_from(mki_colon + 1).to_int();
      // RFC 4568 allows 1 to 128 bytes; a length outside that would make the
      // packet code skip bytes a packet does not have.
      if (mki_length >= 0 && mki_length <= max_mki_length) {
        chosen.has_mki = true;
        chosen.mki = mki.field(0, ':').to_int();
        chosen.mki_length = mki_length;
      }
    }
    return true;
  }
  return false;
}
