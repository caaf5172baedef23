// Registration, restore clearing and the lookups by name, all driven by the
// catalogue (catalogue.cpp).
#include "db/schema/tables.h"

#include "crypto/digest.h"
#include "db/schema/catalogue.h"
#include "foundation/encoding.h"
#include "foundation/log.h"

namespace {

void no_call_timeouts() {}

str no_persist_setting(int) { return str(); }

}  // namespace

void (*clear_call_timeouts)() = no_call_timeouts;
str (*read_persist_setting)(int index) = no_persist_setting;

namespace {

// Answer unknown names; never declared, never read, never named.
table& dummy_table() {
  static table* t = new table;
  return *t;
}

disk_table& dummy_disk_table() {
  static disk_table* t = new disk_table;
  return *t;
}

const schema_table* find_entry(const str& name, bool memory) {
  for (const schema_table& t : schema_catalogue) {
    if (!t.by_name || (t.memory != nullptr) != memory) continue;
    if (*t.name == name) return &t;
  }
  return nullptr;
}

}  // namespace

void register_tables() {
  for (const schema_table& t : schema_catalogue) {
    if (t.memory != nullptr && t.persist_setting >= 0 && read_persist_setting(t.persist_setting) == str("true"))
      t.memory->set_persist(true);
    schema_declare_table(t);
    if (t.memory != nullptr) {
      t.memory->load(*t.name);
    } else {
      t.disk->read(*t.name);
    }
  }
}

void clear_tables() {
  std::vector<const schema_table*> entries;
  schema_cleared_entries(schema_catalogue, schema_table_count, entries);
  for (const schema_table* t : entries) {
    if (t == nullptr) {
      clear_call_timeouts();
    } else if (t->memory != nullptr) {
      t->memory->clear();
    } else {
      t->disk->clear();
    }
  }
}

table& find_table(const str& name) {
  const schema_table* t = find_entry(name, true);
  if (t != nullptr) return *t->memory;
  if (should_log(log_cat_general, 0))
    log_add_message_global(log_cat_general, 0, 0, str::format("Table %s not found", fmt_str(name)), empty_str);
  return dummy_table();
}

disk_table& find_disk_table(const str& name) {
  const schema_table* t = find_entry(name, false);
  return t != nullptr ? *t->disk : dummy_disk_table();
}

bool is_table_name(const str& name) { return find_entry(name, true) != nullptr; }

bool is_disk_table_name(const str& name) { return find_entry(name, false) != nullptr; }

str app_token_digest(const str& token) { return hex_encode(sha256_binary(token), false); }
