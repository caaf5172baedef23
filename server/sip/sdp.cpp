// Session description model, parsing and attribute lookups. Lines are read
// by scanning the raw bytes; a str is made only for what is kept, and every
// kept line shares the buffer of the parsed text.
#include "server/sip/sdp.h"

#include <cstring>

#include "foundation/str_util.h"
#include "foundation/text_constants.h"

const str sdp_media_audio("audio");
const str sdp_media_video("video");
const str sdp_media_image("image");
const str sdp_transport_avp("RTP/AVP");
const str sdp_transport_savp("RTP/SAVP");
const str sdp_transport_savpf("RTP/SAVPF");
const str sdp_transport_dtls_savpf("UDP/TLS/RTP/SAVPF");
const str sdp_transport_udptl("udptl");
const str sdp_format_t38("t38");
const str sdp_line_sendrecv("a=sendrecv");
const str sdp_line_sendonly("a=sendonly");
const str sdp_line_recvonly("a=recvonly");
const str sdp_line_inactive("a=inactive");
const str sdp_type_offer("offer");
const str sdp_type_answer("answer");
const str sdp_crypto_field("a=crypto");
const str sdp_address_placeholder("{x-pre-adrs}");

namespace {

const str letter_o("o");
const str letter_s("s");
const str letter_t("t");
const str letter_b("b");
const str letter_c("c");
const str default_dash("-");
const str default_time("0 0");

bool is_direction_line(const str& line) {
  return line == sdp_line_sendrecv || line == sdp_line_sendonly || line == sdp_line_recvonly ||
         line == sdp_line_inactive;
}

bool starts_with(const str& line, char a, char b) {
  return line.length() >= 2 && line.at(0) == static_cast<unsigned char>(a) &&
         line.at(1) == static_cast<unsigned char>(b);
}

// The attribute's name is the first ":"-field of the line's body (leading
// colons skipped, the field also ending at CR or LF), its value the rest after
// the run of colons that follows the name. True when the name is `name`; the
// value's index in the line goes to value_from (-1 for no value).
bool attribute_named(const str& line, const str& name, int32_t& value_from) {
  if (!is_attribute_line(line)) return false;
  const char* d = line.data();
  const int32_t n = line.length();
  int32_t i = 2;
  while (i < n && d[i] == ':') i++;
  int32_t j = i;
  while (j < n && d[j] != ':' && d[j] != '\r' && d[j] != '\n') j++;
  if (!name.equals_bytes(d + i, j - i)) return false;
  value_from = -1;
  if (i == n) return true;
  const void* colon = memchr(d + i, ':', static_cast<size_t>(n - i));
  if (colon == nullptr) return true;
  int32_t k = static_cast<int32_t>(static_cast<const char*>(colon) - d);
  while (k < n && d[k] == ':') k++;
  if (k < n) value_from = k;
  return true;
}

str attribute_value(const std::vector<str>& lines, const str& name) {
  for (const str& line : lines) {
    int32_t from;
    if (attribute_named(line, name, from)) return from < 0 ? str() : line.substr_from(from);
  }
  return str();
}

// Index in `lines` of the first rtpmap line for the payload type, or -1;
// its value's index in the line goes to value_from.
int32_t rtpmap_index(const std::vector<str>& lines, int payload_type, int32_t& value_from) {
  for (size_t k = 0; k < lines.size(); k++) {
    if (!attribute_named(lines[k], sdp_rtpmap, value_from) || value_from < 0) continue;
    if (lines[k].substr_from(value_from).field(0, ' ').to_int() == payload_type)
      return static_cast<int32_t>(k);
  }
  return -1;
}

// Fields at runs of blanks, leading blanks skipped, appended until the text
// ends: the m= line's formats.
void split_formats(const str& text, std::vector<str>& out) {
  const char* d = text.data();
  const int32_t n = text.length();
  int32_t i = 0;
  for (;;) {
    while (i < n && d[i] == ' ') i++;
    if (i >= n) return;
    int32_t j = i;
    while (j < n && d[j] != ' ' && d[j] != '\r' && d[j] != '\n') j++;
    if (j == i) return;
    out.push_back(text.substr(i, j - i));
    i = j;
  }
}

void open_media(const str& line, const str& session_direction, sdp_media& m) {
  const str fields = line.substr_from(2);
  m.media_type = fields.field(0, ' ');
  m.port = fields.field(1, ' ');
  m.transport = fields.field(2, ' ');
  split_formats(fields.field_rest_by_set(3, white_space), m.formats);
  m.direction = session_direction;
}

}  // namespace

bool is_attribute_line(const str& line) {
  return line.length() >= 3 && starts_with(line, 'a', '=');
}

str attribute_body(const str& line) { return line.substr_from(2); }

sdp::sdp() { reset(); }

sdp::sdp(const str& text) {
  const str o = text.header_value(letter_o, '=', empty_str);
  origin_user = o.field(0, ' ');
  session_id = o.field(1, ' ');
  session_version = o.field(2, ' ');
  origin_address = o.field(5, ' ');
  session_name = text.header_value(letter_s, '=', empty_str);
  time = text.header_value(letter_t, '=', empty_str);
  bandwidth = text.header_value(letter_b, '=', empty_str);
  connection = text.header_value(letter_c, '=', empty_str).field(2, ' ');

  str rest = text;
  str session_direction;
  sdp_media* current = nullptr;
  while (!rest.empty()) {
    const str line = rest.pop_line();
    if (starts_with(line, 'm', '=')) {
      media.emplace_back();
      current = &media.back();
      open_media(line, session_direction, *current);
    } else if (current == nullptr) {
      if (!starts_with(line, 'a', '=')) continue;
      if (is_direction_line(line))
        session_direction = line;
      else
        attributes.push_back(line);
    } else if (line.length() >= 2 && line.at(1) == '=') {
      if (is_direction_line(line))
        current->direction = line;
      else
        current->attributes.push_back(line);
    }
  }
}

void sdp::reset() {
  type.clear();
  origin_user = default_dash;
  session_id = str::str_int(random_int());
  session_version = session_id;
  origin_address.clear();
  time = default_time;
  session_name = default_dash;
  bandwidth.clear();
  connection.clear();
  attributes.clear();
  media.clear();
}

str sdp::get_audio_direction() const {
  for (const sdp_media& m : media)
    if (m.media_type == sdp_media_audio) return m.direction.substr_from(2);
  return sdp_sendrecv;
}

void sdp::set_audio_direction(const str& word) {
  const str line = sdp_attribute_prefix + word;
  for (sdp_media& m : media)
    if (m.media_type == sdp_media_audio) m.direction = line;
}

bool sdp::is_empty() const { return media.empty() || media.front().formats.empty(); }

str sdp::get_attribute(const str& name) const { return attribute_value(attributes, name); }

str sdp::get_media_port(const str& type_word) const {
  for (const sdp_media& m : media)
    if (m.media_type == type_word) return m.port;
  return str();
}

str sdp_media::get_attribute(const str& name) const { return attribute_value(attributes, name); }

std::vector<str> sdp_media::get_attribute_list(const str& name) const {
  std::vector<str> values;
  for (const str& line : attributes) {
    int32_t from;
    if (attribute_named(line, name, from)) values.push_back(from < 0 ? str() : line.substr_from(from));
  }
  return values;
}

str sdp_media::get_rtpmap(int payload_type) const {
  int32_t from;
  const int32_t k = rtpmap_index(attributes, payload_type, from);
  if (k < 0) return str();
  return attributes[static_cast<size_t>(k)].substr_from(from);
}

str sdp_media::get_ptime() const { return get_attribute(sdp_ptime); }

void sdp_media::remove_rtpmap(int payload_type) {
  int32_t from;
  const int32_t k = rtpmap_index(attributes, payload_type, from);
  if (k >= 0) attributes.erase(attributes.begin() + k);
}
