#include "server/codecs/codec_registry.h"

#include <algorithm>
#include <map>

#include "bus/setting_numbers.h"
#include "server/core/server_settings.h"

namespace {

struct known_codec {
  int32_t* id;
  const char* rtpmap;
  int32_t payload_type;  // -1: no static payload type
};

// Interning order; the position plus one is the id every start gives.
constexpr int32_t known_codec_count = 12;
const known_codec known_codecs[known_codec_count] = {
    {&codec_id_telephone_event, "telephone-event/8000", 101},
    {&codec_id_pcmu, "PCMU/8000", 0},
    {&codec_id_pcma, "PCMA/8000", 8},
    {&codec_id_gsm, "GSM/8000", 3},
    {&codec_id_g726, "G726-32/8000", 96},
    {&codec_id_g722, "G722/8000", 9},
    {&codec_id_g729, "G729/8000", 18},
    {&codec_id_opus, "opus/48000", 97},
    {&codec_id_cn, "CN/8000", 13},
    {&codec_id_l16, "L16/8000", -1},
    {&codec_id_l16l, "L16L/8000", -1},
    {&codec_id_l16b, "L16B/8000", -1},
};

// The default map's pairs in the order init_codecs registers them.
constexpr int32_t default_pair_order[] = {1, 2, 3, 4, 7, 5, 0, 6, 8};  // rows of known_codecs

// The codec-name table. Built on first use with the twelve names, so the
// well-known ids hold even for code that runs before init_codecs.
struct codec_names {
  std::map<str, int32_t> id_by_key;  // normalised name -> id, walked in key order
  std::vector<str> name_by_id;       // index id: the name as first given; [0] unused
  codec_names() {
    name_by_id.emplace_back();
    for (const known_codec& k : known_codecs) intern(str(k.rtpmap));
  }
  int32_t intern(const str& name);
};

codec_names& names() {
  static codec_names table;
  return table;
}

// Lower case, a third "/" field (channel count) dropped, g729a as g729.
str normalised_name(const str& name) {
  str key = name.to_lower();
  if (!key.field(2, '/').empty()) key = key.field(0, '/') + str("/") + key.field(1, '/');
  if (key.equals_cstring("g729a/8000")) key = str("g729/8000");
  return key;
}

int32_t codec_names::intern(const str& name) {
  const str key = normalised_name(name);
  auto found = id_by_key.find(key);
  if (found != id_by_key.end()) return found->second;
  const int32_t id = static_cast<int32_t>(name_by_id.size());
  id_by_key.emplace(key, id);
  name_by_id.push_back(name);
  if (key.equals_cstring("aal2-g726-32/8000")) codec_id_aal2_g726 = id;
  return id;
}

// Optional blanks, optional "-", digits, optional blanks.
bool is_integer_word(const str& word, int32_t& value) {
  int32_t i = 0;
  const int32_t n = word.length();
  while (i < n && word.at(i) == ' ') ++i;
  bool negative = false;
  if (i < n && word.at(i) == '-') negative = true, ++i;
  const int32_t digits_from = i;
  int64_t v = 0;
  while (i < n && word.at(i) >= '0' && word.at(i) <= '9') {
    if (v < 100000000000LL) v = v * 10 + (word.at(i) - '0');
    ++i;
  }
  if (i == digits_from) return false;
  while (i < n && word.at(i) == ' ') ++i;
  if (i != n) return false;
  if (negative) v = -v;
  value = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  return true;
}

struct short_name {
  const char* word;
  const int32_t* id;
};
const short_name short_names[] = {
    {"ulaw", &codec_id_pcmu}, {"alaw", &codec_id_pcma}, {"gsm", &codec_id_gsm},       {"cn", &codec_id_cn},
    {"g729", &codec_id_g729}, {"opus", &codec_id_opus}, {"g726-32", &codec_id_g726}, {"g722", &codec_id_g722},
    {"l16", &codec_id_l16},   {"l16l", &codec_id_l16l}, {"l16b", &codec_id_l16b},
};

void set_pair(payload_map::pairs& in, int32_t key, int32_t value) {
  auto at = std::lower_bound(in.begin(), in.end(), key,
                             [](const std::pair<int32_t, int32_t>& p, int32_t k) { return p.first < k; });
  if (at != in.end() && at->first == key)
    at->second = value;
  else
    in.insert(at, {key, value});
}

payload_map make_default_payload_map() {
  payload_map m;
  for (int32_t row : default_pair_order) m.set(known_codecs[row].payload_type, row + 1);
  return m;
}

}  // namespace

int32_t codec_id_telephone_event = 1;
int32_t codec_id_pcmu = 2;
int32_t codec_id_pcma = 3;
int32_t codec_id_gsm = 4;
int32_t codec_id_g726 = 5;
int32_t codec_id_g722 = 6;
int32_t codec_id_g729 = 7;
int32_t codec_id_opus = 8;
int32_t codec_id_cn = 9;
int32_t codec_id_l16 = 10;
int32_t codec_id_l16l = 11;
int32_t codec_id_l16b = 12;
int32_t codec_id_aal2_g726 = -1;

// Filled before main so that code and tests running without start-up see the
// static payload types; init_codecs registers the same pairs again.
payload_map default_payload_map = make_default_payload_map();

void payload_map::set(int32_t payload_type, int32_t codec) {
  set_pair(by_payload_type, payload_type, codec);
  set_pair(by_codec, codec, payload_type);
}

void payload_map::clear() {
  by_payload_type.clear();
  by_codec.clear();
  preference.clear();
}

void init_codecs() {
  for (const known_codec& k : known_codecs) *k.id = codec_id_of_name(str(k.rtpmap));
  for (int32_t row : default_pair_order) default_payload_map.set(known_codecs[row].payload_type, *known_codecs[row].id);
}

// An empty name (an rtpmap line without its encoding) names no codec.
int32_t codec_id_of_name(const str& name) { return name.empty() ? -1 : names().intern(name); }

int32_t codec_id_of_short_name(const str& word) {
  int32_t number = 0;
  if (is_integer_word(word, number)) return default_codec_of_payload_type(number);
  str key = word.to_lower();
  if (key.equals_cstring("g729a")) key = str("g729");
  if (key.empty()) return 0;
  for (const auto& [name, id] : names().id_by_key) {
    const int32_t slash = name.find_char('/');
    if ((slash < 0 ? name : name.left(slash)) == key) return id;
  }
  for (const short_name& s : short_names)
    if (key.equals_cstring(s.word)) return *s.id;
  return 0;
}

str codec_rtpmap_name(int32_t codec) {
  const std::vector<str>& by_id = names().name_by_id;
  if (codec <= 0 || codec >= static_cast<int32_t>(by_id.size())) return str();
  return by_id[static_cast<size_t>(codec)];
}

int32_t default_codec_of_payload_type(int32_t payload_type) { return default_payload_map.codec_of(payload_type); }

int32_t default_payload_type_of_codec(int32_t codec) { return default_payload_map.payload_type_of(codec); }

void load_codec_preference() {
  std::vector<int32_t>& list = default_payload_map.preference;
  list.clear();
  const str value = srv_read_registry(reg_codec_preference).trim_set(white_space);
  if (!value.empty()) {
    int32_t from = 0;
    const int32_t n = value.length();
    while (from <= n) {
      int32_t to = from;
      while (to < n && value.at(to) != ' ') ++to;
      const int32_t id = codec_id_of_short_name(value.substr(from, to - from));
      if (id > 0) list.push_back(id);
      from = to + 1;
    }
  }
  list.push_back(codec_id_telephone_event);
}
