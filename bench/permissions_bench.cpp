// Permission checks of one domain with 1,000 extensions in 50 groups (nine
// more domains of the same shape fill the tables around it), against the
// same rules answered from hash maps built once: what caching the groups in
// memory would save. The checks themselves read the tables on every call.
//
// Groups: group g holds the words of its kind ("blf", "pickup", "acd" or
// "ahrec"), the scope public, specific, except or none in turn, the accounts
// i with i % 50 == g as members (so each account sits in one group) and
// five access rows. The queries are random actor/target pairs of the domain.
// Prints the time ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench/bench_ratio.h"
#include "db/accounts/permissions.h"
#include "db/schema/catalogue.h"
#include "db/schema/tables.h"

namespace {

constexpr int domain_count = 10;
constexpr int accounts_per_domain = 1000;
constexpr int groups_per_domain = 50;
constexpr int access_per_group = 5;
constexpr int query_count = 4096;
constexpr int measured_domain = 1;

const char* const kind_words[] = {"blf", "pickup", "acd", "ahrec"};
const char* const scopes[] = {"public", "specific", "except", ""};

int32_t account_id(int domain, int i) { return (domain - 1) * accounts_per_domain + i + 1; }

// The same rules over hash maps.
struct ref_group {
  int scope;  // index into scopes
  std::unordered_set<std::string> words;
  std::unordered_set<int32_t> members;
  std::unordered_set<int32_t> access;
};
struct reference_db {
  std::unordered_map<int32_t, int32_t> account_domain;
  std::unordered_map<int32_t, std::vector<ref_group>> domain_groups;
};

reference_db& reference() {
  static reference_db ref;
  return ref;
}

bool standard(const std::string& word) {
  static const std::unordered_set<std::string> words = {"call", "cell",  "blf",  "pickup",
                                                        "web",  "app",   "ahrec", "page"};
  return words.count(word) != 0;
}

bool ref_has_permission_to(int32_t account, int32_t target, const std::string& word) {
  const reference_db& ref = reference();
  auto a = ref.account_domain.find(account);
  auto t = ref.account_domain.find(target);
  if (a == ref.account_domain.end() || t == ref.account_domain.end() || a->second != t->second)
    return false;
  bool found = false;
  for (const ref_group& g : ref.domain_groups.at(a->second)) {
    if (!g.words.count(word) || !g.members.count(account)) continue;
    found = true;
    switch (g.scope) {
      case 0: return true;
      case 1: if (g.access.count(target)) return true; break;
      case 2: if (!g.access.count(target)) return true; break;
      default: if (g.members.count(target)) return true;
    }
  }
  return !found && standard(word);
}

bool ref_has_permission(int32_t account, const std::string& word) {
  const reference_db& ref = reference();
  auto a = ref.account_domain.find(account);
  if (a == ref.account_domain.end()) return false;
  bool listed = false;
  for (const ref_group& g : ref.domain_groups.at(a->second)) {
    if (!g.words.count(word)) continue;
    listed = true;
    if (g.members.count(account)) return true;
  }
  return !listed && standard(word);
}

void fill() {
  for (const schema_table& each : schema_catalogue)
    if (each.memory != nullptr) schema_declare_table(each);
  for (table* t : {&domains, &users, &user_alias, &extensions, &groups, &group_members,
                   &group_access, &group_permissions}) {
    t->set_persist(false);
    t->clear();
  }
  reference_db& ref = reference();
  const str extensions_word("extensions");
  for (int d = 1; d <= domain_count; ++d) {
    const str domain = str::str_int(d);
    domains.set(d, str("name"), str::format("d%d.example.com", fmt_int(d)), false, false);
    for (int i = 0; i < accounts_per_domain; ++i) {
      const int32_t id = account_id(d, i);
      users.set(id, str("domain"), domain, false, false);
      users.set(id, str("type"), extensions_word, false, false);
      users.set(id, str("id"), str::str_int(id), false, false);
      users.set(id, str("alias"), str::str_int(id), false, false);
      extensions.set(id, str("euse"), str(), false, false);
      user_alias.set(id, str("user"), str::str_int(id), false, false);
      user_alias.set(id, str("domain"), domain, false, false);
      user_alias.set(id, str("name"), str::str_int(100 + i), false, false);
      ref.account_domain[id] = d;
    }
    std::vector<ref_group>& ref_groups = ref.domain_groups[d];
    for (int g = 0; g < groups_per_domain; ++g) {
      const int32_t group = groups.create_row(false);
      const str group_id = str::str_int(group);
      ref_group rg;
      rg.scope = g % 4;
      groups.set(group, str("domain"), domain, false, false);
      groups.set(group, str("scope"), str(scopes[rg.scope]), false, false);
      const char* word = kind_words[(g / 4) % 4];
      const int32_t p = group_permissions.create_row(false);
      group_permissions.set(p, str("ref"), group_id, false, false);
      group_permissions.set(p, str("name"), str(word), false, false);
      rg.words.insert(word);
      for (int i = g; i < accounts_per_domain; i += groups_per_domain) {
        const int32_t m = group_members.create_row(false);
        group_members.set(m, str("ref"), group_id, false, false);
        group_members.set(m, str("user"), str::str_int(account_id(d, i)), false, false);
        rg.members.insert(account_id(d, i));
      }
      for (int k = 0; k < access_per_group; ++k) {
        const int32_t target = account_id(d, (g * 37 + k * 101) % accounts_per_domain);
        const int32_t r = group_access.create_row(false);
        group_access.set(r, str("ref"), group_id, false, false);
        group_access.set(r, str("user"), str::str_int(target), false, false);
        rg.access.insert(target);
      }
      ref_groups.push_back(std::move(rg));
    }
  }
}

struct query {
  int32_t actor;
  int32_t target;
  int word;  // index into query_words
};
const char* const query_words[] = {"blf", "pickup", "acd", "call", "manrec"};

std::vector<str> our_words() {
  std::vector<str> out;
  for (const char* word : query_words) out.emplace_back(word);
  return out;
}

const std::vector<query>& queries() {
  static std::vector<query> q;
  if (!q.empty()) return q;
  uint32_t seed = 11;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int i = 0; i < query_count; ++i)
    q.push_back({account_id(measured_domain, static_cast<int>(next() % accounts_per_domain)),
                 account_id(measured_domain, static_cast<int>(next() % accounts_per_domain)),
                 static_cast<int>(next() % 5)});
  return q;
}

void to_target_ours(benchmark::State& state) {
  const std::vector<str> words = our_words();
  int64_t granted = 0;
  for (auto _ : state)
    for (const query& q : queries()) granted += account_has_permission_to(q.actor, q.target, words[q.word]);
  benchmark::DoNotOptimize(granted);
  state.SetItemsProcessed(state.iterations() * query_count);
}

void to_target_reference(benchmark::State& state) {
  const std::vector<std::string> words(std::begin(query_words), std::end(query_words));
  int64_t granted = 0;
  for (auto _ : state)
    for (const query& q : queries()) granted += ref_has_permission_to(q.actor, q.target, words[q.word]);
  benchmark::DoNotOptimize(granted);
  state.SetItemsProcessed(state.iterations() * query_count);
}

void plain_ours(benchmark::State& state) {
  const std::vector<str> words = our_words();
  int64_t granted = 0;
  for (auto _ : state)
    for (const query& q : queries()) granted += account_has_permission(q.actor, words[q.word]);
  benchmark::DoNotOptimize(granted);
  state.SetItemsProcessed(state.iterations() * query_count);
}

void plain_reference(benchmark::State& state) {
  const std::vector<std::string> words(std::begin(query_words), std::end(query_words));
  int64_t granted = 0;
  for (auto _ : state)
    for (const query& q : queries()) granted += ref_has_permission(q.actor, words[q.word]);
  benchmark::DoNotOptimize(granted);
  state.SetItemsProcessed(state.iterations() * query_count);
}

// Both sides must give the same answers, or the comparison means nothing.
void check_agreement() {
  const std::vector<str> words = our_words();
  for (const query& q : queries()) {
    if (account_has_permission_to(q.actor, q.target, words[q.word]) !=
            ref_has_permission_to(q.actor, q.target, query_words[q.word]) ||
        account_has_permission(q.actor, words[q.word]) !=
            ref_has_permission(q.actor, query_words[q.word]))
      abort();
  }
}

}  // namespace

int main(int argc, char** argv) {
  fill();
  check_agreement();
  benchmark::RegisterBenchmark("permission_to/ours", to_target_ours)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("permission_to/hash_maps", to_target_reference)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("permission/ours", plain_ours)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("permission/hash_maps", plain_reference)->Unit(benchmark::kMicrosecond);
  return run_with_ratios(argc, argv,
                         {{"permission_to/ours", "permission_to/hash_maps"},
                          {"permission/ours", "permission/hash_maps"}});
}
