// Reported calls routed per second in a domain of 1,000 extensions: each
// call is the payload of an accepted INVITE (up kind 32) from one extension
// to another, decoded and routed until the hand-over to dialling, which
// makes the call object and its first leg and posts the leg's media
// settings. Beside it SQLite (in memory, prepared statements) does the row
// work of the same calls: the domain by name, both accounts by alias, the
// registration's user agent, and the call and leg rows written. Calls are
// cleared in batches outside the timing. Prints the time ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "bus/call_event_tags.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/run_mutexes.h"
#include "pbx/soap/call_events.h"
#include "pbx/user_calls.h"

namespace {

constexpr int account_count = 1000;
constexpr int batch = 1024;  // calls between two clean-ups

std::string number_of(int a) { return std::to_string(100 + a); }

str text(const std::string& s) { return str(s.data(), static_cast<int32_t>(s.size())); }

void fill_domain() {
  register_tables();
  for (table* t : {&domains, &domain_alias, &users, &user_alias, &extensions, &cobjs, &legs, &colines, &trunks,
                   &registrations, &adrbook, &dial_plan}) {
    t->set_persist(false);
    t->clear();
  }
  domains.set(1, col_domains_name, str("example.com"), false, false);
  domain_alias.set(1, col_domain_alias_domain, str("1"), false, false);
  domain_alias.set(1, col_domain_alias_name, str("example.com"), false, false);
  for (int a = 1; a <= account_count; ++a) {
    const str id = str::str_int(a);
    users.set(a, col_users_domain, str("1"), false, false);
    users.set(a, col_users_type, str("extensions"), false, false);
    users.set(a, col_users_id, id, false, false);
    users.set(a, col_users_alias, id, false, false);
    extensions.set(a, col_extensions_codecs, str("8 0"), false, false);
    user_alias.set(a, col_user_alias_user, id, false, false);
    user_alias.set(a, col_user_alias_domain, str("1"), false, false);
    user_alias.set(a, col_user_alias_name, text(number_of(a - 1)), false, false);
  }
}

// Kind-32 payloads: caller i calls i * 7 + 3, each on its own port.
std::vector<str> reported_calls() {
  std::vector<str> out;
  for (int i = 0; i < batch; ++i) {
    const std::string from = number_of(i % account_count), to = number_of((i * 7 + 3) % account_count);
    out.push_back(soap_tlv_int(soap_tag::call_id, i) +
                  soap_tlv(soap_tag::incoming_call_id, text("c" + std::to_string(i) + "@phone")) +
                  soap_tlv(soap_tag::from, text("\"Ext " + from + "\" <sip:" + from + "@example.com>;tag=a" + from)) +
                  soap_tlv(soap_tag::to, text("<sip:" + to + "@example.com>")) +
                  soap_tlv(soap_tag::request_target, text("sip:" + to + "@example.com")) +
                  soap_tlv(soap_tag::user_agent, str("Desk/1")));
  }
  return out;
}

// The routed calls go; the messages they posted are dropped.
void clear_calls() {
  cobjs.clear();
  legs.clear();
  down_dispatcher = nullptr;
  srv_run_mutex.lock("call_routing_bench", 1);
  kadmel_soap();
  srv_run_mutex.unlock("call_routing_bench", 2);
}

void BM_route_reported_call_tellmar(benchmark::State& state) {
  fill_domain();
  const std::vector<str> calls = reported_calls();
  size_t i = 0;
  for (auto _ : state) {
    incoming_call_info call;
    decode_incoming_call_info(calls[i], call);
    route_user_call(call);
    if (++i == calls.size()) {
      state.PauseTiming();
      clear_calls();
      i = 0;
      state.ResumeTiming();
    }
  }
  if (cobjs.row_count() != static_cast<int32_t>(i)) state.SkipWithError("a call was not routed");
  clear_calls();
  state.SetItemsProcessed(state.iterations());
}

struct sqlite_db {
  sqlite3* db = nullptr;
  sqlite3_stmt* domain = nullptr;
  sqlite3_stmt* account = nullptr;
  sqlite3_stmt* agent = nullptr;
  sqlite3_stmt* cobj = nullptr;
  sqlite3_stmt* leg = nullptr;

  void exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    return s;
  }

  sqlite_db() {
    sqlite3_open(":memory:", &db);
    exec("CREATE TABLE domain_alias (id INTEGER PRIMARY KEY, domain INTEGER, name TEXT UNIQUE)");
    exec("CREATE TABLE user_alias (id INTEGER PRIMARY KEY, user INTEGER, domain INTEGER, name TEXT)");
    exec("CREATE INDEX ua ON user_alias(domain, name)");
    exec("CREATE TABLE registrations (id INTEGER PRIMARY KEY, callid TEXT UNIQUE, user_agent TEXT)");
    exec("CREATE TABLE cobjs (id INTEGER PRIMARY KEY, cid TEXT, domain INTEGER, frm TEXT, ofrom TEXT, too TEXT, "
         "oto TEXT, lang TEXT, clip TEXT, score TEXT, melody TEXT, leg INTEGER, state TEXT)");
    exec("CREATE TABLE legs (id INTEGER PRIMARY KEY, port TEXT, cid TEXT, ref INTEGER, inbound TEXT, frm TEXT, "
         "too TEXT, ua TEXT, ext TEXT, cu TEXT, cl TEXT, cr TEXT, source TEXT, history TEXT, state TEXT)");
    exec("INSERT INTO domain_alias VALUES (1, 1, 'example.com')");
    exec("BEGIN");
    sqlite3_stmt* add = prepare("INSERT INTO user_alias VALUES (?, ?, 1, ?)");
    for (int a = 1; a <= account_count; ++a) {
      const std::string name = number_of(a - 1);
      sqlite3_bind_int(add, 1, a);
      sqlite3_bind_int(add, 2, a);
      sqlite3_bind_text(add, 3, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(add);
      sqlite3_reset(add);
    }
    sqlite3_finalize(add);
    exec("COMMIT");
    domain = prepare("SELECT domain FROM domain_alias WHERE name = ?");
    account = prepare("SELECT user FROM user_alias WHERE domain = ? AND name = ?");
    agent = prepare("SELECT user_agent FROM registrations WHERE callid = ?");
    cobj = prepare("INSERT INTO cobjs (cid, domain, frm, ofrom, too, oto, lang, clip, score, melody, state) "
                   "VALUES (?, ?, ?, ?, ?, ?, '', 'false', '0', '', 'idle')");
    leg = prepare("INSERT INTO legs (port, cid, ref, inbound, frm, too, ua, ext, cu, cl, cr, source, history, state) "
                  "VALUES (?, ?, ?, 'true', ?, ?, 'Desk/1', ?, ?, ?, ?, 'extension', ?, '')");
  }
  ~sqlite_db() {
    for (sqlite3_stmt* s : {domain, account, agent, cobj, leg}) sqlite3_finalize(s);
    sqlite3_close(db);
  }

  int64_t lookup(sqlite3_stmt* s) {
    int64_t v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
    sqlite3_reset(s);
    return v;
  }
};

struct plain_call {
  std::string port, call_id, from, to, from_user, to_user;
};

void BM_route_reported_call_sqlite(benchmark::State& state) {
  sqlite_db q;
  std::vector<plain_call> calls;
  for (int i = 0; i < batch; ++i) {
    const std::string from = number_of(i % account_count), to = number_of((i * 7 + 3) % account_count);
    calls.push_back({std::to_string(i), "c" + std::to_string(i) + "@phone",
                     "\"Ext " + from + "\" <sip:" + from + "@example.com>;tag=a" + from, "<sip:" + to + "@example.com>",
                     from, to});
  }
  size_t i = 0;
  q.exec("BEGIN");
  for (auto _ : state) {
    const plain_call& c = calls[i];
    sqlite3_bind_text(q.domain, 1, "example.com", -1, SQLITE_STATIC);
    const int64_t d = q.lookup(q.domain);
    sqlite3_bind_int64(q.account, 1, d);
    sqlite3_bind_text(q.account, 2, c.from_user.c_str(), -1, SQLITE_STATIC);
    const int64_t caller = q.lookup(q.account);
    sqlite3_bind_int64(q.account, 1, d);
    sqlite3_bind_text(q.account, 2, c.to_user.c_str(), -1, SQLITE_STATIC);
    benchmark::DoNotOptimize(q.lookup(q.account));
    sqlite3_bind_text(q.agent, 1, "", -1, SQLITE_STATIC);
    benchmark::DoNotOptimize(q.lookup(q.agent));
    const char* texts[] = {c.call_id.c_str(), nullptr, c.from.c_str(), c.from.c_str(), c.to.c_str(), c.to.c_str()};
    for (int k = 0; k < 6; ++k) {
      if (k == 1) sqlite3_bind_int64(q.cobj, 2, d);
      else sqlite3_bind_text(q.cobj, k + 1, texts[k], -1, SQLITE_STATIC);
    }
    sqlite3_step(q.cobj);
    sqlite3_reset(q.cobj);
    const int64_t cobj = sqlite3_last_insert_rowid(q.db);
    const std::string ext = std::to_string(caller);
    sqlite3_bind_text(q.leg, 1, c.port.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(q.leg, 2, c.call_id.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(q.leg, 3, cobj);
    sqlite3_bind_text(q.leg, 4, c.from.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(q.leg, 5, c.to.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(q.leg, 6, ext.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(q.leg, 7, ext.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(q.leg, 8, c.to.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(q.leg, 9, c.from.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(q.leg, 10, c.to.c_str(), -1, SQLITE_STATIC);
    sqlite3_step(q.leg);
    sqlite3_reset(q.leg);
    if (++i == calls.size()) {
      state.PauseTiming();
      q.exec("COMMIT");
      q.exec("DELETE FROM cobjs");
      q.exec("DELETE FROM legs");
      q.exec("BEGIN");
      i = 0;
      state.ResumeTiming();
    }
  }
  q.exec("COMMIT");
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_route_reported_call_tellmar);
BENCHMARK(BM_route_reported_call_sqlite);

}  // namespace

int main(int argc, char** argv) {
  return run_with_ratios(argc, argv, {{"BM_route_reported_call_tellmar", "BM_route_reported_call_sqlite"}});
}
