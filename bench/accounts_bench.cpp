// Domain and account lookups on a large system, 1,000 domains of 1,000
// accounts each (extension numbers 100 to 1099 in every domain, so every
// number is held by 1,000 domains), against std::unordered_map answering
// the same questions from keys built the same way: find_domain (lower-case
// then look up), find_account (lower-case, domain id and name), is_extension
// (type of an account id). Also the time to build that database, rows and
// indexes, against filling the maps. Prints the time ratios at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench_ratio.h"
#include "db/accounts/lookup.h"
#include "db/schema/tables.h"

namespace {

constexpr int domain_count = 1000;
constexpr int accounts_per_domain = 1000;
constexpr int query_count = 4096;

// Built by appending: GCC 12 warns wrongly about a literal + std::string.
std::string domain_text(int d) {
  std::string out("d");
  out += std::to_string(d);
  out += ".example.com";
  return out;
}
std::string account_text(int a) { return std::to_string(100 + a); }

// The reference: the same answers from hash maps.
struct reference_db {
  std::unordered_map<std::string, int32_t> domains;   // lower-case name -> id
  std::unordered_map<std::string, int32_t> accounts;  // "domain id" "/" name -> account id
  std::vector<uint8_t> disabled;                      // by account id
  std::vector<uint8_t> extension;                     // by account id
};

void declare_tables() {
  for (table* t : {&domains, &domain_alias, &users, &user_alias}) t->set_persist(false);
  domains.add_column(col_domains_name, true);
  domain_alias.add_column(col_domain_alias_domain, true);
  domain_alias.add_column(col_domain_alias_name, true);
  users.add_column(col_users_domain, true);
  users.add_column(col_users_type, true);
  users.add_column(col_users_disabled);
  user_alias.add_column(col_user_alias_user, true);
  user_alias.add_column(col_user_alias_domain, true);
  user_alias.add_column(col_user_alias_name, true);
}

void fill_tables() {
  for (table* t : {&domains, &domain_alias, &users, &user_alias}) t->clear();
  const str extensions_word("extensions");
  const str hunts_word("hunts");
  for (int d = 1; d <= domain_count; ++d) {
    const str name(domain_text(d).c_str(), static_cast<int32_t>(domain_text(d).size()));
    const str domain = str::str_int(d);
    domains.set(d, col_domains_name, name, false, false);
    domain_alias.set(d, col_domain_alias_domain, domain, false, false);
    domain_alias.set(d, col_domain_alias_name, name, false, false);
    for (int a = 0; a < accounts_per_domain; ++a) {
      const int32_t id = (d - 1) * accounts_per_domain + a + 1;
      const std::string number = account_text(a);
      users.set(id, col_users_domain, domain, false, false);
      users.set(id, col_users_type, a % 10 ? extensions_word : hunts_word, false, false);
      user_alias.set(id, col_user_alias_user, str::str_int(id), false, false);
      user_alias.set(id, col_user_alias_domain, domain, false, false);
      user_alias.set(id, col_user_alias_name,
                     str(number.data(), static_cast<int32_t>(number.size())), false, false);
    }
  }
}

void fill_reference(reference_db& ref) {
  ref.domains.clear();
  ref.accounts.clear();
  ref.disabled.assign(domain_count * accounts_per_domain + 1, 0);
  ref.extension.assign(domain_count * accounts_per_domain + 1, 0);
  for (int d = 1; d <= domain_count; ++d) {
    ref.domains.emplace(domain_text(d), d);
    for (int a = 0; a < accounts_per_domain; ++a) {
      const int32_t id = (d - 1) * accounts_per_domain + a + 1;
      std::string key = std::to_string(d);
      key += '/';
      key += account_text(a);
      ref.accounts.emplace(key, id);
      ref.extension[static_cast<size_t>(id)] = a % 10 != 0;
    }
  }
}

reference_db& reference() {
  static reference_db ref;
  return ref;
}

// The queries, the same for both sides: domain names in mixed case (one in
// eight unknown), account names with their domain ids, account ids.
struct queries {
  std::vector<std::string> domain_names;
  std::vector<int32_t> domain_ids;
  std::vector<std::string> account_names;
  std::vector<int32_t> account_ids;
};

const queries& query_set() {
  static queries q;
  if (!q.domain_names.empty()) return q;
  uint32_t seed = 7;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int i = 0; i < query_count; ++i) {
    std::string name = next() % 8 ? domain_text(static_cast<int>(next() % domain_count) + 1)
                                  : domain_text(i + 1000000);
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    q.domain_names.push_back(name);
    q.domain_ids.push_back(static_cast<int32_t>(next() % domain_count) + 1);
    q.account_names.push_back(account_text(static_cast<int>(next() % accounts_per_domain)));
    q.account_ids.push_back(static_cast<int32_t>(next() % (domain_count * accounts_per_domain)) + 1);
  }
  return q;
}

std::vector<str> as_str(const std::vector<std::string>& texts) {
  std::vector<str> out;
  for (const std::string& t : texts) out.emplace_back(t.data(), static_cast<int32_t>(t.size()));
  return out;
}

std::string lower(const std::string& text) {
  std::string out = text;
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

void find_domain_ours(benchmark::State& state) {
  const std::vector<str> names = as_str(query_set().domain_names);
  int64_t found = 0;
  for (auto _ : state)
    for (const str& name : names) found += find_domain(name);
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * query_count);
}

void find_domain_reference(benchmark::State& state) {
  const reference_db& ref = reference();
  const std::vector<std::string>& names = query_set().domain_names;
  int64_t found = 0;
  for (auto _ : state)
    for (const std::string& name : names) {
      auto it = ref.domains.find(lower(name));
      found += it == ref.domains.end() ? 0 : it->second;
    }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * query_count);
}

void find_account_ours(benchmark::State& state) {
  const queries& q = query_set();
  const std::vector<str> names = as_str(q.account_names);
  int64_t found = 0;
  for (auto _ : state)
    for (int i = 0; i < query_count; ++i) found += find_account(q.domain_ids[i], names[i]);
  benchmark::DoNotOptimize(found);
  if (found == 0) abort();
  state.SetItemsProcessed(state.iterations() * query_count);
}

void find_account_reference(benchmark::State& state) {
  const reference_db& ref = reference();
  const queries& q = query_set();
  int64_t found = 0;
  for (auto _ : state)
    for (int i = 0; i < query_count; ++i) {
      std::string key = std::to_string(q.domain_ids[i]);
      key += '/';
      key += lower(q.account_names[i]);
      auto it = ref.accounts.find(key);
      if (it != ref.accounts.end() && !ref.disabled[static_cast<size_t>(it->second)])
        found += it->second;
    }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * query_count);
}

void is_extension_ours(benchmark::State& state) {
  const std::vector<int32_t>& ids = query_set().account_ids;
  int64_t found = 0;
  for (auto _ : state)
    for (int32_t id : ids) found += is_extension(id);
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * query_count);
}

// The reference keeps the type word per account id, as the table does.
void is_extension_reference(benchmark::State& state) {
  static std::unordered_map<int32_t, std::string> types;
  if (types.empty())
    for (int32_t id = 1; id <= domain_count * accounts_per_domain; ++id)
      types.emplace(id, reference().extension[static_cast<size_t>(id)] ? "extensions" : "hunts");
  const std::vector<int32_t>& ids = query_set().account_ids;
  int64_t found = 0;
  for (auto _ : state)
    for (int32_t id : ids) {
      auto it = types.find(id);
      found += it != types.end() && it->second == "extensions";
    }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * query_count);
}

void build_ours(benchmark::State& state) {
  for (auto _ : state) fill_tables();
  state.SetItemsProcessed(state.iterations() * domain_count * accounts_per_domain);
}

void build_reference(benchmark::State& state) {
  for (auto _ : state) fill_reference(reference());
  state.SetItemsProcessed(state.iterations() * domain_count * accounts_per_domain);
}

}  // namespace

int main(int argc, char** argv) {
  declare_tables();
  benchmark::RegisterBenchmark("build/ours", build_ours)->Unit(benchmark::kMillisecond)->Iterations(2);
  benchmark::RegisterBenchmark("build/unordered_map", build_reference)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(2);
  benchmark::RegisterBenchmark("find_domain/ours", find_domain_ours)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("find_domain/unordered_map", find_domain_reference)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("find_account/ours", find_account_ours)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("find_account/unordered_map", find_account_reference)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("is_extension/ours", is_extension_ours)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("is_extension/unordered_map", is_extension_reference)
      ->Unit(benchmark::kMicrosecond);
  // Both databases stand filled before any lookup runs (the build runs come
  // first and leave them filled).
  fill_tables();
  fill_reference(reference());
  return run_with_suffix_ratios(argc, argv, "ours", "unordered_map");
}
