// The settings store: values by index, the name lookup, and the side effects
// of writes.
#include "db/settings/registry.h"

#include <cstring>
#include <vector>

#include "bus/post_configuration.h"
#include "db/settings/settings_catalogue.h"
#include "db/settings/settings_file.h"
#include "db/resultset.h"
#include "db/schema/tables.h"
#include "foundation/encoding.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/net_info.h"
#include "foundation/run_mutexes.h"
#include "foundation/str_util.h"

namespace {

void no_certificates(const std::vector<str>&) {}
void no_thread_levels(const str&) {}
void no_tunnel_client() {}

}  // namespace

void (*request_certificates)(const std::vector<str>& names) = no_certificates;
void (*drop_certificates)(const std::vector<str>& names) = no_certificates;
void (*apply_thread_level_setting)(const str& text) = no_thread_levels;
void (*restart_tunnel_client)() = no_tunnel_client;

namespace {

bool valid_index(int index) { return index >= 0 && index < registry_size; }

void write_defaults(str* v, bool all) {
  for (int i = 0; i < registry_size; i++) {
    if (!all && (settings_catalogue[i].flags & setting_kept)) continue;
    const char* d = settings_catalogue[i].default_value;
    v[i] = *d ? str(d) : str();
  }
}

// Built on first use: the string pool may not be ready while static
// constructors run. Until a settings load runs, setting random holds fresh
// key material made once per process, so cells encrypted by this process
// read back.
str* values() {
  static str* v = [] {
    str* out = new str[registry_size];
    write_defaults(out, true);
    out[reg_random] = base64_encode(random_bytes(16), 65536);
    return out;
  }();
  return v;
}

str* names() {
  static str* n = [] {
    str* out = new str[registry_size];
    for (int i = 0; i < registry_size; i++) out[i] = str(settings_catalogue[i].name);
    return out;
  }();
  return n;
}

// Name lookup: an open-addressed table over the names. A name is read as up
// to four eight-byte words; the hash sees every byte with bit 5 set, which
// folds the ASCII capitals, and the comparison allows a difference in bit 5
// only where the catalogue name has a letter. So a lookup costs one short
// hash and usually one comparison of a few words, not a scan of the names.
constexpr uint32_t name_slots = 1024;  // power of two, load below one half
constexpr int32_t name_words = 4;
constexpr int32_t longest_name = 8 * name_words;
constexpr uint64_t bit5 = 0x2020202020202020ull;

struct name_words_of {
  uint64_t w[name_words];
};

// The text as zero-padded words; false when longer than any name.
inline bool load_words(const char* p, int32_t n, name_words_of& out) {
  if (n > longest_name) return false;
  for (int32_t k = 0; k < name_words; k++) out.w[k] = 0;
  std::memcpy(out.w, p, static_cast<size_t>(n));
  return true;
}

inline uint32_t folded_hash(const name_words_of& words, int32_t n) {
  constexpr uint64_t mul = 0x9e3779b97f4a7c15ull;
  uint64_t h = static_cast<uint64_t>(n) * mul;
  for (int32_t k = 0; k * 8 < n; k++) h = (h ^ (words.w[k] | bit5)) * mul;
  // The top bits of a product depend on every input bit.
  return static_cast<uint32_t>(((h ^ (h >> 29)) * mul) >> 54);
}

struct name_index {
  int16_t slot[name_slots];
  uint8_t length[registry_size];
  name_words_of words[registry_size];    // the lower-case names
  name_words_of letters[registry_size];  // 0x20 in every byte that holds a letter
  name_index() {
    for (uint32_t s = 0; s < name_slots; s++) slot[s] = -1;
    for (int i = 0; i < registry_size; i++) {
      const char* name = settings_catalogue[i].name;
      int32_t n = static_cast<int32_t>(std::strlen(name));
      length[i] = static_cast<uint8_t>(n);
      load_words(name, n, words[i]);
      char mask[longest_name] = {};
      for (int32_t j = 0; j < n; j++) mask[j] = (name[j] >= 'a' && name[j] <= 'z') ? 0x20 : 0;
      std::memcpy(letters[i].w, mask, sizeof mask);
      uint32_t s = folded_hash(words[i], n) & (name_slots - 1);
      while (slot[s] >= 0) s = (s + 1) & (name_slots - 1);
      slot[s] = static_cast<int16_t>(i);
    }
  }
};

const name_index& names_by_hash() {
  static const name_index index;
  return index;
}

inline bool same_name(const name_words_of& words, int32_t n, int index, const name_index& ix) {
  if (ix.length[index] != n) return false;
  uint64_t off = 0;
  for (int32_t k = 0; k < name_words; k++)
    off |= (words.w[k] ^ ix.words[index].w[k]) & ~ix.letters[index].w[k];
  return off == 0;
}

bool is_integer_word(const str& word) {
  int32_t n = word.length();
  const char* p = word.data();
  int32_t i = 0;
  if (i < n && p[i] == '-') i++;
  if (i == n) return false;
  for (; i < n; i++)
    if (p[i] < '0' || p[i] > '9') return false;
  return true;
}

// The codec preference as payload numbers: names map to their numbers, ilbc
// and opus stay words, anything else (the empty word too) is dropped.
str normalised_codec_list(const str& text) {
  str out;
  int32_t n = text.length();
  int32_t from = 0;
  while (from <= n) {
    int32_t to = from;
    while (to < n && text.at(to) != ' ') to++;
    str word = text.substr(from, to - from).to_lower();
    str mapped;
    if (is_integer_word(word)) mapped = word;
    else if (word.equals_cstring("ulaw")) mapped = str("0");
    else if (word.equals_cstring("alaw")) mapped = str("8");
    else if (word.equals_cstring("gsm")) mapped = str("3");
    else if (word.equals_cstring("g729")) mapped = str("18");
    else if (word.equals_cstring("g726")) mapped = str("2");
    else if (word.equals_cstring("g722")) mapped = str("9");
    else if (word.equals_cstring("l16")) mapped = str("10");
    else if (word.equals_cstring("ilbc") || word.equals_cstring("opus")) mapped = word;
    if (!mapped.empty()) {
      if (!out.empty()) out.append_cstring(" ");
      out += mapped;
    }
    from = to + 1;
  }
  return out;
}

// The names of a domain, for its certificate requests.
std::vector<str> domain_names(int32_t domain) {
  std::vector<str> out;
  const str name_column("name");
  resultset ids = domain_alias.select(str("domain"), str::str_int(domain));
  for (int32_t id : ids) out.push_back(domain_alias.get(id, name_column));
  return out;
}

void apply_side_effect(int index, const str& old_value, const str& value) {
  switch (index) {
    case reg_log_filename:
      set_log_file(value);
      break;
    case reg_log_length:
      set_log_length(value.to_int());
      break;
    case reg_log_duration:
      set_log_duration(value, false);
      break;
    case reg_sys_adr:
      if (!values()[reg_acme_url].empty()) {
        drop_certificates({old_value});
        request_certificates({value});
      }
      break;
    case reg_ip_routing_list:
      update_ip_routing_list(value);
      break;
    case reg_acme_url: {
      const str& host = values()[reg_sys_adr];
      if (!host.empty()) request_certificates({host});
      for (int32_t id = domains.first(); id > 0; id = domains.next(id)) request_certificates(domain_names(id));
      break;
    }
    case reg_syslog_server_ip:
      set_syslog_server(value);
      break;
    case reg_write_cobjs_to_fs:
      cobjs.set_persist(value.equals_cstring("true"));
      break;
    case reg_write_legs_to_fs:
      legs.set_persist(value.equals_cstring("true"));
      break;
    case reg_thread_level:
      apply_thread_level_setting(value);
      break;
    case reg_dns_server:
      set_dns_servers(value);
      break;
    case reg_tunnel_server:
      restart_tunnel_client();
      break;
    default: {
      int category = registry_log_category(index);
      if (category >= 0) set_log_level(category, value);
      break;
    }
  }
}

str& cell_key_mask() {
  static str* mask = new str(cell_key_mask_default);
  return *mask;
}

}  // namespace

int registry_log_category(int index) {
  static const signed char category_of[23] = {
      0,  1,  2,  3,  4,  5,  6,  7,       // 11-18
      14, 16,                              // 19 ldap, 20 config
      8,  9,  10, 11, 12, 13,              // 21-26
      17, 23, 18, 19, 20, 21, 22,          // 27-33
  };
  if (index < reg_log_event_general || index > reg_log_event_crm) return -1;
  return category_of[index - reg_log_event_general];
}

const char cell_key_mask_default[] = "5f3a91c27e04b8d6193ce7a2408b6df1";

str ctrl_read_cell_key_mask() { return cell_key_mask(); }

void ctrl_write_cell_key_mask(const str& hex_digits) { cell_key_mask() = hex_digits; }

str read_registry_unchecked(int index) {
  if (!valid_index(index)) return str();
  return values()[index];
}

str ctrl_read_registry(int index) {
  srv_run_mutex.must_not_own("ctrl_read_registry", 1);
  if (index == reg_codec_preference) return normalised_codec_list(values()[index]);
  if (!valid_index(index)) return str();
  return values()[index];
}

void ctrl_write_registry(int index, const str& value, bool save) {
  ctrl_run_mutex.must_own("ctrl_write_registry", 1);
  if (!valid_index(index)) return;
  str& stored = values()[index];
  // Setting log_duration always runs: its end of logging counts from now.
  if (value != stored || index == reg_log_duration) {
    str old_value = stored;
    stored = value;
    apply_side_effect(index, old_value, value);
  }
  if (save) save_registry_file();
  post_setting(names()[index], ctrl_read_registry(index));
}

void ctrl_write_setting(int index, const str& value) {
  ctrl_run_mutex.must_own("ctrl_write_setting", 1);
  if (!valid_index(index)) return;
  values()[index] = value;
  post_setting(names()[index], ctrl_read_registry(index));
}

void set_registry_value(int index, const str& value) {
  if (!valid_index(index)) return;
  values()[index] = value;
}

int find_registry_index(const str& name) {
  const name_index& ix = names_by_hash();
  const int32_t n = name.length();
  name_words_of words;
  if (!load_words(name.data(), n, words)) return registry_no_index;
  uint32_t s = folded_hash(words, n) & (name_slots - 1);
  for (int16_t i; (i = ix.slot[s]) >= 0; s = (s + 1) & (name_slots - 1))
    if (same_name(words, n, i, ix)) return i;
  return registry_no_index;
}

str get_registry_name(int index) {
  if (!valid_index(index)) return str();
  return names()[index];
}

str get_registry_default(int index) {
  if (!valid_index(index)) return str();
  return str(settings_catalogue[index].default_value);
}

bool is_secret_setting(int index) {
  return valid_index(index) && (settings_catalogue[index].flags & setting_secret) != 0;
}

void init_registry() {
  write_defaults(values(), false);
  str* n = names();
  for (int i = 0; i < registry_size; i++) n[i] = str(settings_catalogue[i].name);
}

void post_all_settings() {
  for (int i = 0; i < registry_size; i++) post_setting(names()[i], ctrl_read_registry(i));
  post_setting(str(setting_end_marker), str("true"));
  for (int32_t id = domains.first(); id > 0; id = domains.next(id))
    post_sip_filter(id, domains.get(id, str("log_level")));
}

void export_settings(std::map<str, str>& out) {
  for (int i = 0; i < registry_size; i++) out[names()[i]] = ctrl_read_registry(i);
}
