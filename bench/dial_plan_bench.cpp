// Dial-plan evaluation with a plan of 50 trunk rules: the dialled number
// matches only the last rule, so each call walks every rule (read anew from
// the table, as the evaluation does on every call), matches its simple
// pattern and rewrites the number into the trunk's request URI. Beside it
// SQLite (in memory, a prepared statement over an indexed plan column)
// fetches the same rules in preference order and std::regex matches each
// one's pattern, compiled once beforehand, building the same URI. Prints
// the time ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <climits>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/dial_plan.h"

namespace {

constexpr int rule_count = 50;
const char* const dialled = "004930123456";
const char* const expected_uri = "sip:4930123456@sip.carrier.net;user=phone";

str text(const std::string& s) { return str(s.data(), static_cast<int32_t>(s.size())); }

// Rule k (row id k + 1): the prefix "0049" followed by a digit run that the
// dialled number does not have, except for rule 0, whose prefix is "00".
// Preferences run against the row ids, which is the order the table hands
// rules back in, so the sort has work to do and rule 0 is tried last.
std::string prefix_of(int k) { return k == 0 ? "00" : "0049" + std::to_string(1000 + k); }
int preference_of(int k) { return 10 * (rule_count - k); }

void fill_plan() {
  register_tables();
  for (table* t : {&domains, &users, &user_alias, &trunks, &colines, &dial_plan, &dial_plan_entry}) {
    t->set_persist(false);
    t->clear();
  }
  domains.set(1, col_domains_name, str("example.com"), false, false);
  trunks.set(1, col_trunks_name, str("carrier"), false, false);
  trunks.set(1, col_trunks_reg_registrar, str("sip.carrier.net"), false, false);
  dial_plan.set(1, col_dial_plan_name, str("Main"), false, false);
  for (int k = 0; k < rule_count; ++k) {
    const int32_t id = k + 1;
    dial_plan_entry.set(id, col_dial_plan_entry_id, str("1"), false, false);
    dial_plan_entry.set(id, col_dial_plan_entry_preference, str::str_int(preference_of(k)), false, false);
    dial_plan_entry.set(id, col_dial_plan_entry_trunk, str("1"), false, false);
    dial_plan_entry.set(id, col_dial_plan_entry_pattern, text(prefix_of(k) + "*"), false, false);
    dial_plan_entry.set(id, col_dial_plan_entry_replacement, str("*"), false, false);
  }
}

void BM_dial_plan_50_rules_tellmar(benchmark::State& state) {
  fill_plan();
  const str number(dialled);
  str uri, line;
  for (auto _ : state) {
    int32_t trunk = 0, preference = 0;
    bool loopback = false;
    const dial_result r = evaluate_dial_plan(1, 1, 0, number, 0, trunk, uri, preference, INT32_MIN, loopback, line);
    benchmark::DoNotOptimize(r.code);
  }
  if (!uri.equals_cstring(expected_uri)) state.SkipWithError("the last rule did not match");
  state.SetItemsProcessed(state.iterations());
}

void BM_dial_plan_50_rules_sqlite_regex(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db,
               "CREATE TABLE rules (id INTEGER PRIMARY KEY, plan INTEGER, preference INTEGER, trunk TEXT, "
               "pattern TEXT, replacement TEXT, dis TEXT);"
               "CREATE INDEX rp ON rules(plan);"
               "CREATE TABLE trunks (id INTEGER PRIMARY KEY, name TEXT, registrar TEXT);"
               "INSERT INTO trunks VALUES (1, 'carrier', 'sip.carrier.net');",
               nullptr, nullptr, nullptr);
  std::vector<std::regex> compiled;
  sqlite3_stmt* add = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO rules VALUES (?, 1, ?, '1', ?, '*', '')", -1, &add, nullptr);
  for (int k = 0; k < rule_count; ++k) {
    const std::string pattern = prefix_of(k) + "*";
    sqlite3_bind_int(add, 1, k + 1);
    sqlite3_bind_int(add, 2, preference_of(k));
    sqlite3_bind_text(add, 3, pattern.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(add);
    sqlite3_reset(add);
    compiled.emplace_back(prefix_of(k) + "(.+)", std::regex::optimize);
  }
  sqlite3_finalize(add);
  sqlite3_stmt* rules = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT id, preference, trunk, replacement FROM rules WHERE plan = ? AND dis <> 'true' "
                     "ORDER BY preference",
                     -1, &rules, nullptr);
  sqlite3_stmt* registrar = nullptr;
  sqlite3_prepare_v2(db, "SELECT registrar FROM trunks WHERE id = ?", -1, &registrar, nullptr);
  const std::string number(dialled);
  std::string uri;
  for (auto _ : state) {
    uri.clear();
    sqlite3_bind_int(rules, 1, 1);
    while (sqlite3_step(rules) == SQLITE_ROW) {
      const int id = sqlite3_column_int(rules, 0);
      std::smatch m;
      if (!std::regex_match(number, m, compiled[static_cast<size_t>(id - 1)])) continue;
      sqlite3_bind_int(registrar, 1, sqlite3_column_int(rules, 2) > 0 ? std::stoi(reinterpret_cast<const char*>(
                                                                            sqlite3_column_text(rules, 2)))
                                                                      : 0);
      sqlite3_step(registrar);
      uri = "sip:" + m[1].str() + "@" + reinterpret_cast<const char*>(sqlite3_column_text(registrar, 0)) +
            ";user=phone";
      sqlite3_reset(registrar);
      break;
    }
    sqlite3_reset(rules);
    benchmark::DoNotOptimize(uri);
  }
  if (uri != expected_uri) state.SkipWithError("the last rule did not match");
  sqlite3_finalize(rules);
  sqlite3_finalize(registrar);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_dial_plan_50_rules_tellmar);
BENCHMARK(BM_dial_plan_50_rules_sqlite_regex);

}  // namespace

int main(int argc, char** argv) {
  return run_with_ratios(argc, argv, {{"BM_dial_plan_50_rules_tellmar", "BM_dial_plan_50_rules_sqlite_regex"}});
}
