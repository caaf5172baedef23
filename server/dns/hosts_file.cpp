#include "server/dns/hosts_file.h"

#include <vector>

#include "foundation/clock.h"
#include "foundation/file_util.h"
#include "foundation/ip_address.h"

str hosts_file_path("/etc/hosts");
str hosts_text;
std::map<str, str> hosts_names;
uint64_t hosts_checked = 0;

namespace {

constexpr int reread_ms = 2000;

bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The words of one line up to a "#", split at runs of whitespace.
std::vector<str> words_of(const str& line) {
  std::vector<str> words;
  int32_t i = 0, n = line.length();
  while (i < n) {
    while (i < n && is_blank(line.at(i))) i++;
    if (i >= n || line.at(i) == '#') break;
    int32_t start = i;
    while (i < n && !is_blank(line.at(i)) && line.at(i) != '#') i++;
    words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool usable_address(const str& text) {
  if (is_host_name(text)) return false;
  str address = parse_ip_adr(text);
  if (address.length() != 4 && address.length() != 16) return false;
  return !(address.length() == 4 && is_any_address(address));
}

}  // namespace

void parse_hosts_text(const str& text, std::map<str, str>& names) {
  str rest = text;
  while (!rest.empty()) {
    std::vector<str> words = words_of(rest.pop_line());
    if (words.size() < 2 || !usable_address(words[0])) continue;
    for (size_t i = 1; i < words.size(); i++) names[words[i].to_lower()] = words[0];
  }
}

str hosts_file_lookup(const str& name) {
  uint64_t now = now_ns();
  if (hosts_checked == 0 || ns_diff_ms(now, hosts_checked) > reread_ms) {
    hosts_checked = now;
    str text = read_file(hosts_file_path, true);
    if (text != hosts_text) {
      hosts_names.clear();
      hosts_text = text;
      parse_hosts_text(text, hosts_names);
    }
  }
  auto it = hosts_names.find(name);
  return it == hosts_names.end() ? str() : it->second;
}
