// The registration exchange per second in a domain of 10,000 extensions,
// and the memory a registration keeps. The installation is the one of
// bench/account_fixture.h (1 domain of 10,000 extensions, set
// TELLMAR_BENCH_ACCOUNTS to scale it): row files loaded by load_database as
// at start, every other account already holding a registration.
//
// "registration/tellmar" is one new registration of an account as the
// registrar hands it up: the policy request (up kind 33, answered with kind
// 76 carrying the credentials) and the authenticated REGISTER (up kind 43,
// answered with kind 45 after the row is written), both as the server's own
// builders encode them, through process_soap and the control side's
// handlers. A timed iteration is a batch of 1,000 accounts registering with
// Call-IDs of their own; after it (untimed) the new rows are deleted and the
// answers posted down are drained, so every batch meets the 5,000
// registrations of the installation. The rate is items_per_second.
//
// "registration/sqlite" does the row work of the same exchange in SQLite
// (in memory, prepared statements, an index for every column that our table
// indexes, over all the columns where a query names several): domain and
// account by name, account type and settings, the registration by Call-ID
// and by contact, the limit count, the insert with the same cells and the
// six statistics counts. SQLite counts by walking index entries, so the
// counts over the domain and over every plain registration take most of
// its time; ours take the sizes of id sets.
//
// Memory: the heap growth over one round of 10,000 new registrations, with
// everything a registration leaves behind (row, index entries, history
// entry, access-list entry), printed per registration beside the aim of
// 1 KB; and, for the comparison with SQLite, the growth of the table alone
// when the same cells are written straight into it, beside what SQLite
// holds more for the same rows in a table with the same indexes.
//
// The answers are checked: an exchange must be answered with kind 76
// accepting the account and kind 45 "200", and every round must leave one
// new row per account; otherwise the run stops with an error.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/hooks.h"
#include "bench/account_fixture.h"
#include "bench/bench_ratio.h"
#include "bench/heap_in_use.h"
#include "bench/table_files.h"
#include "bus/post_registration.h"
#include "bus/soap_dispatch.h"
#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "db/data/database_load.h"
#include "db/schema/catalogue.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/run_mutexes.h"
#include "foundation/transport_type.h"
#include "server/core/registration.h"

namespace {

using bench_tables::std_of;
using bench_tables::text_of;

const bench_accounts::shape fixture = {1, bench_tables::env_count("TELLMAR_BENCH_ACCOUNTS", 10000)};

std::string scratch() {
  return "/tmp/tellmar_registration_bench_1x" + std::to_string(fixture.accounts_per_domain);
}

int account_count() { return fixture.accounts_per_domain; }

// The number of the k-th account of the domain (ids 1 to N).
std::string number_of(int k) { return std::to_string(100 + k); }

// Accounts in a scattered order, the same for both sides.
int account_at(int i) { return static_cast<int>((static_cast<int64_t>(i) * 7919) % account_count()); }

str address_of(int k) {
  const uint8_t b[4] = {10, 1, static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k)};
  return str(b, 4);
}

struct exchange {
  str policy;    // kind 33
  str request;   // kind 43
};

// The two messages of account k's new registration, as the registrar posts them.
exchange exchange_of(int k) {
  const std::string number = number_of(k);
  const std::string domain = bench_accounts::domain_name_of(1);
  const std::string call_id = "bench-" + number + "@10.1.0.1";
  const ip_endpoint source(address_of(k), 5060);
  const str from = text_of("<sip:" + number + "@" + domain + ">;tag=" + number);
  const str to = text_of("<sip:" + number + "@" + domain + ">");
  exchange e;
  e.policy = build_register_policy_request(text_of(call_id), transport_endpoint_to_string(transport_type{1}, source),
                                           from, to, str("udp"));
  register_request_fields f;
  f.source = source;
  f.transport = str("udp");
  f.from = from;
  f.to = to;
  f.call_id = text_of(call_id);
  f.cseq = 2;
  f.expires = str("3600");
  f.contact = text_of("<sip:" + number + "@" + std_of(ip_adr_to_string(source.address, true)) + ":5060>");
  f.user_agent = str("Desk/1.0");
  f.connection = str("udp");
  f.user_name = text_of(number);
  e.request = build_register_request(f);
  return e;
}

const std::vector<exchange>& exchanges() {
  static std::vector<exchange> all;
  if (all.empty())
    for (int k = 0; k < account_count(); ++k) all.push_back(exchange_of(k));
  return all;
}

// The kinds and result codes posted down since the last drain, when
// watching (checks only; off while timing).
bool watching = false;
std::vector<std::string> answers;  // "76 true", "45 200"

void watch(const str& message) {
  if (!watching) return;
  str rest = message;
  int32_t kind;
  str payload;
  while (soap_next_tlv(rest, kind, payload)) {
    str fields = payload;
    int32_t tag;
    str value;
    std::string result;
    while (soap_next_tlv(fields, tag, value)) {
      if (kind == reg_msg::kind_register_policy_set && tag == reg_msg::tag_accept) result = std_of(value);
      if (kind == reg_msg::kind_register_response && tag == reg_msg::tag_code) result = std_of(value);
    }
    answers.push_back(std::to_string(kind) + " " + result);
  }
}

// Hands what the control side posted down to nobody, as the server side
// would take it off the queue: the control side's lock is let go first.
void drain_down_queue() {
  ctrl_run_mutex.unlock("registration_bench", 1);
  bool (*kept)(const str&) = down_dispatcher;
  down_dispatcher = nullptr;
  srv_run_mutex.lock("registration_bench", 2);
  kadmel_soap();
  srv_run_mutex.unlock("registration_bench", 3);
  down_dispatcher = kept;
  ctrl_run_mutex.lock("registration_bench", 4);
}

// Deletes the rows from first_new_row on: what one round added.
int32_t first_new_row = 0;
void drop_new_rows() {
  resultset added;
  for (int32_t id = registrations.first(); id != 0; id = registrations.next(id))
    if (id >= first_new_row) added.push_back(id);
  registrations.delete_rows(added);
  drain_down_queue();
}

int32_t new_rows() { return registrations.row_count() - static_cast<int32_t>(fixture.registrations()); }

// One timed iteration is a batch of new registrations, afterwards deleted
// untimed, so that every iteration finds the table as loaded whatever the
// number of iterations; the batches take the accounts in turn.
constexpr int batch = 1000;

void register_ours(benchmark::State& state) {
  const std::vector<exchange>& all = exchanges();
  drop_new_rows();
  const int n = account_count();
  int next = 0;
  for (auto _ : state) {
    for (int b = 0; b < batch; ++b) {
      const exchange& e = all[static_cast<size_t>(account_at(next))];
      process_soap(e.policy);
      process_soap(e.request);
      next = (next + 1) % n;
    }
    state.PauseTiming();
    if (new_rows() != batch) state.SkipWithError("a registration was not stored");
    drop_new_rows();
    state.ResumeTiming();
  }
  state.counters["accounts"] = n;
  state.SetItemsProcessed(state.iterations() * batch);
}

// The reference: the same installation in SQLite (the fixture's own SQLite
// file, copied into memory), with the registration columns the exchange
// writes and an index for every column our tables index.
struct sqlite_side {
  sqlite3* db = nullptr;
  sqlite3_stmt* domain = nullptr;
  sqlite3_stmt* account = nullptr;
  sqlite3_stmt* user = nullptr;
  sqlite3_stmt* settings = nullptr;
  sqlite3_stmt* by_call_id = nullptr;
  sqlite3_stmt* by_contact = nullptr;
  sqlite3_stmt* domain_limit = nullptr;
  sqlite3_stmt* limit_count = nullptr;
  sqlite3_stmt* insert = nullptr;
  std::vector<sqlite3_stmt*> counts;
  sqlite3_stmt* drop = nullptr;

  void exec(const char* sql) { bench_accounts::check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    bench_accounts::check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db);
    return s;
  }

  explicit sqlite_side(const std::string& file) {
    bench_accounts::check(sqlite3_open(":memory:", &db), db);
    sqlite3* disk = nullptr;
    bench_accounts::check(sqlite3_open(file.c_str(), &disk), disk);
    sqlite3_backup* copy = sqlite3_backup_init(db, "main", disk, "main");
    sqlite3_backup_step(copy, -1);
    sqlite3_backup_finish(copy);
    sqlite3_close(disk);
    exec("ALTER TABLE extensions ADD COLUMN password TEXT DEFAULT '';"
         "ALTER TABLE extensions ADD COLUMN web_pass TEXT DEFAULT '';"
         "ALTER TABLE extensions ADD COLUMN auth_adr TEXT DEFAULT '';"
         "ALTER TABLE extensions ADD COLUMN euse TEXT DEFAULT '';"
         "ALTER TABLE extensions ADD COLUMN max_regs TEXT DEFAULT '';"
         "ALTER TABLE domains ADD COLUMN max_regs TEXT DEFAULT '';"
         "ALTER TABLE users ADD COLUMN disabled TEXT DEFAULT '';"
         "ALTER TABLE registrations ADD COLUMN tuser TEXT DEFAULT '';"
         "ALTER TABLE registrations ADD COLUMN event TEXT DEFAULT '';"
         "ALTER TABLE registrations ADD COLUMN callid TEXT DEFAULT '';"
         "ALTER TABLE registrations ADD COLUMN instance TEXT DEFAULT '';"
         "ALTER TABLE registrations ADD COLUMN www TEXT DEFAULT '';"
         "ALTER TABLE registrations ADD COLUMN user_agent TEXT DEFAULT '';"
         "ALTER TABLE registrations ADD COLUMN un TEXT DEFAULT '';"
         "ALTER TABLE registrations ADD COLUMN adr TEXT DEFAULT '';"
         "ALTER TABLE registrations ADD COLUMN socket TEXT DEFAULT '';"
         "ALTER TABLE registrations ADD COLUMN start TEXT DEFAULT '';"
         "CREATE INDEX domains_name ON domains(name);"
         "CREATE INDEX users_domain ON users(domain);"
         "CREATE INDEX users_type ON users(type);"
         "CREATE INDEX alias_user ON user_alias(user);"
         "CREATE INDEX alias_domain ON user_alias(domain);"
         "CREATE INDEX alias_name ON user_alias(name);"
         // Where a query names two or three columns, one index over all of
         // them, so that SQLite searches where it would otherwise scan.
         "CREATE INDEX alias_domain_name ON user_alias(domain, name);"
         "CREATE INDEX reg_domain ON registrations(domain, event);"
         "CREATE INDEX reg_fuser ON registrations(fuser, event);"
         "CREATE INDEX reg_tuser ON registrations(tuser, event, contact);"
         "CREATE INDEX reg_instance ON registrations(instance);"
         "CREATE INDEX reg_callid ON registrations(callid, event);"
         "CREATE INDEX reg_event ON registrations(event);");
    domain = prepare("SELECT id FROM domains WHERE name = lower(?)");
    account = prepare("SELECT user FROM user_alias WHERE domain = ? AND name = ?");
    user = prepare("SELECT type, sub, disabled FROM users WHERE id = ?");
    settings = prepare("SELECT password, web_pass, auth_adr, euse, max_regs FROM extensions WHERE id = ?");
    by_call_id = prepare("SELECT id FROM registrations WHERE callid = ? AND event = ''");
    by_contact = prepare("SELECT id FROM registrations WHERE tuser = ? AND contact = ? AND event = ''");
    domain_limit = prepare("SELECT max_regs FROM domains WHERE id = ?");
    limit_count = prepare("SELECT count(*) FROM registrations WHERE tuser = ? AND event = ''");
    insert = prepare(
        "INSERT INTO registrations (domain, f, t, fuser, tuser, event, callid, instance, contact, www, user_agent, un,"
        " adr, socket, date, start) VALUES (?, ?, ?, ?, ?, '', ?, '', ?, '', ?, ?, ?, 'udp', ?, ?)");
    for (const char* sql : {"SELECT count(*) FROM registrations", "SELECT count(*) FROM registrations WHERE event = ''",
                            "SELECT count(*) FROM registrations WHERE domain = ?1",
                            "SELECT count(*) FROM registrations WHERE domain = ?1 AND event = ''",
                            "SELECT count(*) FROM registrations WHERE fuser = ?2",
                            "SELECT count(*) FROM registrations WHERE fuser = ?2 AND event = ''"})
      counts.push_back(prepare(sql));
    drop = prepare("DELETE FROM registrations WHERE id > ?");
  }
  ~sqlite_side() {
    for (sqlite3_stmt* s : {domain, account, user, settings, by_call_id, by_contact, domain_limit, limit_count, insert,
                            drop})
      sqlite3_finalize(s);
    for (sqlite3_stmt* s : counts) sqlite3_finalize(s);
    sqlite3_close(db);
  }

  int64_t one(sqlite3_stmt* s) {
    const int64_t v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
    sqlite3_reset(s);
    return v;
  }
  void text(sqlite3_stmt* s, int column, const std::string& value) {
    sqlite3_bind_text(s, column, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  }

  int64_t find_account(const std::string& host, const std::string& name, int64_t& domain_id) {
    text(domain, 1, host);
    domain_id = one(domain);
    sqlite3_bind_int64(account, 1, domain_id);
    text(account, 2, name);
    return one(account);
  }

  // Reads the type, the sub-row and its settings of the account; false when
  // it is no extension.
  bool read_account(int64_t id, int64_t& sub) {
    sqlite3_bind_int64(user, 1, id);
    bool extension = false;
    if (sqlite3_step(user) == SQLITE_ROW) {
      extension = std::string(reinterpret_cast<const char*>(sqlite3_column_text(user, 0))) == "extensions";
      sub = sqlite3_column_int64(user, 1);
      benchmark::DoNotOptimize(sqlite3_column_text(user, 2));
    }
    sqlite3_reset(user);
    sqlite3_bind_int64(settings, 1, sub);
    if (sqlite3_step(settings) == SQLITE_ROW)
      for (int c = 0; c < 5; ++c) benchmark::DoNotOptimize(sqlite3_column_text(settings, c));
    sqlite3_reset(settings);
    return extension;
  }

  // The same row work as our exchange; false when it would not be accepted.
  bool exchange(const std::string& host, const std::string& number, const std::string& from, const std::string& to,
                const std::string& call_id, const std::string& contact, const std::string& adr,
                const std::string& start, const std::string& date) {
    int64_t d = 0, sub = 0;
    // Kind 33: the account and its credentials.
    const int64_t a = find_account(host, number, d);
    if (a == 0 || !read_account(a, sub)) return false;
    // Kind 43: sender and target, the row by Call-ID and contact, the
    // limit, the insert, the statistics.
    int64_t target_domain = 0;
    if (find_account(host, number, d) != a || find_account(host, number, target_domain) != a) return false;
    read_account(a, sub);
    text(by_call_id, 1, call_id);
    if (one(by_call_id) != 0) return false;
    const std::string target = std::to_string(a);
    text(by_contact, 1, target);
    text(by_contact, 2, contact);
    if (one(by_contact) != 0) return false;
    sqlite3_bind_int64(domain_limit, 1, d);
    benchmark::DoNotOptimize(one(domain_limit));
    text(limit_count, 1, target);
    if (one(limit_count) >= 5) return false;
    const std::string domain_text = std::to_string(d);
    insert_row(domain_text, from, to, target, call_id, contact, number, adr, start, date);
    for (sqlite3_stmt* s : counts) {
      text(s, 1, domain_text);
      text(s, 2, target);
      benchmark::DoNotOptimize(one(s));
    }
    return true;
  }

  // The registration row with the cells our exchange writes.
  void insert_row(const std::string& domain_id, const std::string& from, const std::string& to,
                  const std::string& account, const std::string& call_id, const std::string& contact,
                  const std::string& user_name, const std::string& adr, const std::string& start,
                  const std::string& date) {
    static const std::string agent("Desk/1.0");
    const std::string* cells[] = {&domain_id, &from,      &to,  &account, &account, &call_id,
                                  &contact,   &agent,     &user_name, &adr, &date,  &start};
    for (int c = 0; c < 12; ++c) text(insert, c + 1, *cells[c]);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }

  void drop_from(int64_t id) {
    sqlite3_bind_int64(drop, 1, id);
    sqlite3_step(drop);
    sqlite3_reset(drop);
  }
};

sqlite_side* reference = nullptr;

struct plain_exchange {
  std::string number, from, to, call_id, contact, adr;
};

plain_exchange plain_of(int k) {
  const std::string number = number_of(k);
  const std::string domain = bench_accounts::domain_name_of(1);
  const std::string address = "10.1." + std::to_string((k >> 8) & 255) + "." + std::to_string(k & 255);
  return {number, "<sip:" + number + "@" + domain + ">;tag=" + number, "<sip:" + number + "@" + domain + ">",
          "bench-" + number + "@10.1.0.1", "<sip:" + number + "@" + address + ":5060>", "udp:" + address + ":5060"};
}

void register_sqlite(benchmark::State& state) {
  const int n = account_count();
  std::vector<plain_exchange> all;
  for (int k = 0; k < n; ++k) all.push_back(plain_of(k));
  const std::string host = bench_accounts::domain_name_of(1);
  const std::string start = "0000000000000001", date = "00000e8d4a510000";
  const int64_t kept = fixture.registrations();
  reference->drop_from(kept);
  int next = 0;
  for (auto _ : state) {
    reference->exec("BEGIN");
    for (int b = 0; b < batch; ++b) {
      const plain_exchange& e = all[static_cast<size_t>(account_at(next))];
      if (!reference->exchange(host, e.number, e.from, e.to, e.call_id, e.contact, e.adr, start, date))
        state.SkipWithError("the reference refused a registration");
      next = (next + 1) % n;
    }
    reference->exec("COMMIT");
    state.PauseTiming();
    reference->drop_from(kept);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * batch);
}

// One exchange watched: kind 76 accepting, kind 45 "200". Empty when right,
// else what was posted.
std::string check_one_exchange() {
  drop_new_rows();
  answers.clear();
  watching = true;
  const exchange& e = exchanges()[0];
  process_soap(e.policy);
  process_soap(e.request);
  watching = false;
  const bool right = answers.size() == 2 && answers[0] == "76 true" && answers[1] == "45 200" && new_rows() == 1;
  std::string seen;
  for (const std::string& a : answers) seen += " [" + a + "]";
  drop_new_rows();
  return right ? std::string() : seen;
}

// Heap growth per registration over one round of new registrations.
double exchange_bytes_per_registration() {
  drop_new_rows();
  const std::vector<exchange>& all = exchanges();
  const size_t before = heap_in_use();
  for (int i = 0; i < account_count(); ++i) {
    const exchange& e = all[static_cast<size_t>(account_at(i))];
    process_soap(e.policy);
    process_soap(e.request);
    if (i % 1024 == 1023) drain_down_queue();
  }
  drain_down_queue();
  const size_t after = heap_in_use();
  const bool whole = new_rows() == account_count();
  drop_new_rows();
  return whole ? static_cast<double>(after - before) / account_count() : -1;
}

// Heap growth per row when the cells a registration writes go straight
// into the table.
double table_bytes_per_registration() {
  drop_new_rows();
  const size_t before = heap_in_use();
  for (int k = 0; k < account_count(); ++k) {
    const plain_exchange e = plain_of(k);
    const int32_t row = registrations.create_row(false);
    auto set = [row](const str& column, const std::string& value) {
      registrations.set(row, column, text_of(value), false, false);
    };
    set(col_registrations_domain, "1");  // as in the installation's one domain
    set(col_registrations_from, e.from);
    set(col_registrations_to, e.to);
    set(col_registrations_fuser, std::to_string(k + 1));
    set(col_registrations_tuser, std::to_string(k + 1));
    set(col_registrations_callid, e.call_id);
    set(col_registrations_contact, e.contact);
    set(col_registrations_user_agent, "Desk/1.0");
    set(col_registrations_un, e.number);
    set(col_registrations_adr, e.adr);
    set(col_registrations_socket, "udp");
    set(col_registrations_date, "00000e8d4a510000");
    set(col_registrations_start, "0000000000000001");
  }
  const size_t after = heap_in_use();
  drop_new_rows();
  return static_cast<double>(after - before) / account_count();
}

// What SQLite holds more after the same rows are inserted.
double sqlite_bytes_per_registration() {
  reference->drop_from(fixture.registrations());
  const int64_t before = sqlite3_memory_used();
  reference->exec("BEGIN");
  for (int k = 0; k < account_count(); ++k) {
    const plain_exchange e = plain_of(k);
    const std::string account = std::to_string(k + 1);
    reference->insert_row("1", e.from, e.to, account, e.call_id, e.contact, e.number, e.adr, "0000000000000001",
                          "00000e8d4a510000");
  }
  reference->exec("COMMIT");
  const int64_t after = sqlite3_memory_used();
  reference->drop_from(fixture.registrations());
  return static_cast<double>(after - before) / account_count();
}

}  // namespace

int main(int argc, char** argv) {
  install_hooks();  // the load and the handlers run as in the program
  bench_accounts::write_accounts(scratch(), fixture);
  bench_accounts::write_sqlite_accounts(scratch() + "/accounts.db", fixture);
  ctrl_run_mutex.lock("registration_bench", 5);
  load_database();
  // Scratch tables: nothing the exchange writes goes back to the files.
  for (const schema_table& t : schema_catalogue)
    if (t.memory) t.memory->set_persist(false);
  first_new_row = registrations.next_id;
  kadmel_post_observer = watch;
  sqlite_side sqlite(scratch() + "/accounts.db");
  reference = &sqlite;

  const std::string wrong = check_one_exchange();
  if (!wrong.empty()) {
    std::fprintf(stderr, "the exchange was not answered with 76 true and 45 200:%s\n", wrong.c_str());
    return 1;
  }
  const double ours = exchange_bytes_per_registration();
  const double table_only = table_bytes_per_registration();
  const double theirs = sqlite_bytes_per_registration();
  if (ours < 0) {
    std::fprintf(stderr, "a registration was not stored\n");
    return 1;
  }

  benchmark::RegisterBenchmark("registration/tellmar", register_ours)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("registration/sqlite", register_sqlite)->Unit(benchmark::kMillisecond);
  const int rc = run_with_ratios(argc, argv, {{"registration/tellmar", "registration/sqlite",
                                               "time per batch of registration exchanges (kinds 33 and 43)"}});
  std::printf("memory per registration (%d new registrations, %d accounts): tellmar %.0f bytes (aim below 1024)\n",
              account_count(), account_count(), ours);
  std::printf("registration row with its index entries: tellmar %.0f bytes, sqlite %.0f bytes\n", table_only, theirs);
  if (theirs > 0) std::printf("registration_row_memory/tellmar / registration_row_memory/sqlite = %.2f\n",
                              table_only / theirs);
  ctrl_run_mutex.unlock("registration_bench", 6);
  return rc;
}
