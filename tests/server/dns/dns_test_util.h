// Shared set-up of the resolver tests: a clean global resolver with its
// hooks pointed at the test's own servers, search domain and host file, and
// the DNS log category turned up so the tests can read its lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/poll_set.h"
#include "server/dns/dns_resolver.h"
#include "server/dns/hosts_file.h"
#include "server/dns/sip_dns_thread.h"
#include "tests/support/log_capture.h"

namespace dns_test {

inline std::vector<ip_endpoint>& test_servers() {
  static std::vector<ip_endpoint> servers;
  return servers;
}
inline str& test_domain() {
  static str domain;
  return domain;
}
inline std::vector<ip_endpoint> servers_hook() { return test_servers(); }
inline str domain_hook() { return test_domain(); }

inline std::string text(const str& s) { return std::string(s.data(), s.length()); }

// Passes of the SIP DNS thread on the caller's thread until done() holds;
// false when the wait ends first.
template <typename F>
bool serve_resolver_until(F done, int wait_ms = 10000) {
  poll_set set;
  uint64_t end = now_ns() + static_cast<uint64_t>(ms_to_ns(wait_ms));
  while (!done()) {
    if (now_ns() > end) return false;
    sip_dns_pass(set, 20);
  }
  return true;
}

inline void clear_resolver() {
  global_resolver.requests.clear();
  global_resolver.pending.clear();
  global_resolver.cache.clear();
  global_resolver.server = ip_endpoint();
  global_resolver.servers.clear();
  hosts_names.clear();
  hosts_text.clear();
  hosts_checked = 0;
}

class resolver_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_servers_ = dns_server_list;
    saved_domain_ = dns_search_domain;
    saved_hosts_ = hosts_file_path;
    saved_level_ = system_log.level[log_cat_dns];
    system_log.level[log_cat_dns] = 9;
    dns_server_list = servers_hook;
    dns_search_domain = domain_hook;
    hosts_file_path = str("");  // no host file unless a test writes one
    test_servers().clear();
    test_domain().clear();
    clear_resolver();
  }
  void TearDown() override {
    clear_resolver();
    dns_server_list = saved_servers_;
    dns_search_domain = saved_domain_;
    hosts_file_path = saved_hosts_;
    system_log.level[log_cat_dns] = saved_level_;
  }
  bool logged(const std::string& line) const {
    for (const std::string& t : log_.texts())
      if (t == line) return true;
    return false;
  }
  int count_logged(const std::string& prefix) const {
    int n = 0;
    for (const std::string& t : log_.texts()) n += t.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
  std::string lookup(const char* name, dns_type type, bool all = false, bool* hit = nullptr) {
    str out;
    bool found = global_resolver.cache_lookup(str(name), type, out, all);
    if (hit) *hit = found;
    return found ? text(out) : std::string("<miss>");
  }

  log_capture log_;

 private:
  std::vector<ip_endpoint> (*saved_servers_)() = nullptr;
  str (*saved_domain_)() = nullptr;
  str saved_hosts_;
  uint32_t saved_level_ = 0;
};

}  // namespace dns_test
