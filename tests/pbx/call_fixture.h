// A small world for the call-control tests: the call tables in a fresh
// working directory, helpers that make domains, extensions, call objects and
// legs, and records of everything the stand-ins around call control were
// asked to do (script events, dialog states, CRM records, WebSocket frames,
// call records, phase closes), in order, as short texts.
//
// Header-only, for pbx_tests; everything runs on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "db/schema/names.h"
#include "db/settings/registry.h"
#include "db/schema/tables.h"
#include "integrations/crm_standin.h"
#include "pbx/acd_cobj_standin.h"
#include "pbx/call_end.h"
#include "pbx/call_hangup.h"
#include "pbx/call_object.h"
#include "pbx/cdr_records_standin.h"
#include "pbx/cobj_phase_standin.h"
#include "pbx/cobj_timeouts.h"
#include "pbx/fax_job_standin.h"
#include "pbx/leg_state.h"
#include "pbx/paging_standin.h"
#include "pbx/presence_standin.h"
#include "scripting/call_events_standin.h"
#include "tests/support/payload_fields.h"
#include "tests/support/posted_messages.h"
#include "tests/support/temp_dir.h"
#include "web/http_connection_standin.h"
#include "web/websocket_send_standin.h"

namespace call_test {

inline std::string t(const str& s) { return raw_text(s); }
inline std::string n(int32_t v) { return std::to_string(v); }

// "<call id> <code> <reason>" of every kind-65 message posted down so far.
inline std::vector<std::string> dialog_states_posted() {
  std::vector<std::string> out;
  for (const str& m : posted_down) {
    soap_parsed p = soap_parse(m);
    if (p.kind != 65) continue;
    std::string id, code, reason;
    for (const auto& [tag, value] : p.fields) {
      if (tag == 19) id = value;
      if (tag == 136) code = value;
      if (tag == 137) reason = value;
    }
    out.push_back(id + " " + code + " " + reason);
  }
  return out;
}

struct records {
  std::vector<std::string> events;   // "call-received c<cobj> l<leg> u<user>"
  std::vector<int32_t> dirty;        // accounts whose dialog state was marked
  std::vector<int32_t> published;    // domains whose call state was published
  std::vector<std::string> crm;      // "<account> <direction> <number> <duration>"
  std::vector<std::string> frames;   // "<connection> <text>"
  std::vector<int32_t> phases;       // call objects whose phase was closed
  std::vector<std::string> cdrs;     // "send c l", "deliver d r", "trim", "email r"
  std::vector<std::string> owners;   // "page <account>", "acd <account>", "stage <cobj> <leg>"
  std::vector<std::string> fax;      // "<cobj> <state>"
};

inline records& seen() {
  static records r;
  return r;
}

inline std::vector<table*> call_tables() {
  return {&domains, &users, &user_alias, &extensions, &cobjs, &legs, &colines, &trunks, &hoots, &acds};
}

class call_world : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.create("call_world_"));
    ASSERT_TRUE(dir.enter());
    register_tables();
    for (table* tb : call_tables()) {
      tb->set_persist(false);
      tb->clear();
    }
    for (disk_table* d : {&cdr, &cdre, &cdrt, &cdri}) d->clear();
    seen() = {};
    posted_down.clear();
    install();
  }

  void TearDown() override {
    uninstall();
    cobj_delete_timers.clear();
    clear_cobj_timeouts();
    crm_notified.clear();
    connection_table.clear();
    for (table* tb : call_tables()) tb->clear();
    for (disk_table* d : {&cdr, &cdre, &cdrt, &cdri}) d->clear();
    posted_down.clear();
    dir.remove();
  }

  static void install() {
    call_event_observer = [](const str& e, int32_t c, int32_t l, int32_t u) {
      seen().events.push_back(t(e) + " c" + n(c) + " l" + n(l) + " u" + n(u));
    };
    dialog_state_dirty_observer = [](int32_t a) { seen().dirty.push_back(a); };
    call_state_publish_observer = [](int32_t d) { seen().published.push_back(d); };
    crm_call_record_observer = [](const crm_session&, const crm_call_record& r) {
      seen().crm.push_back(t(r.account) + " " + t(r.direction) + " " + t(r.number) + " " + t(r.duration));
    };
    websocket_send_observer = [](uint32_t c, const str& text) { seen().frames.push_back(n(c) + " " + t(text)); };
    cobj_segment_observer = [](int32_t c) { seen().phases.push_back(c); };
    cdr_request_observer = [](cdr_request r, int32_t a, int32_t b) {
      static const char* const names[] = {"send", "deliver", "trim", "email"};
      std::string text = names[static_cast<int>(r)];
      if (r == cdr_request::send_leg || r == cdr_request::deliver) text += " " + n(a) + " " + n(b);
      if (r == cdr_request::email_leg) text += " " + n(a);
      seen().cdrs.push_back(text);
    };
    paging_queue_observer = [](int32_t a) { seen().owners.push_back("page " + n(a)); };
    acd_user_change_observer = [](int32_t a) { seen().owners.push_back("acd " + n(a)); };
    acd_stage_end_observer = [](int32_t c, int32_t l) { seen().owners.push_back("stage " + n(c) + " " + n(l)); };
    fax_job_observer = [](const fax_job_report& r) { seen().fax.push_back(n(r.cobj_id) + " " + t(r.state)); };
  }

  static void uninstall() {
    call_event_observer = nullptr;
    dialog_state_dirty_observer = nullptr;
    call_state_publish_observer = nullptr;
    crm_call_record_observer = nullptr;
    websocket_send_observer = nullptr;
    cobj_segment_observer = nullptr;
    cdr_request_observer = nullptr;
    paging_queue_observer = nullptr;
    acd_user_change_observer = nullptr;
    acd_stage_end_observer = nullptr;
    fax_job_observer = nullptr;
  }

  static int32_t row(table& tb, std::initializer_list<std::pair<const str*, std::string>> cells) {
    int32_t id = tb.create_row(false);
    for (const auto& [column, value] : cells) tb.set(id, *column, str(value.c_str()), false, false);
    return id;
  }

  static int32_t domain() { return row(domains, {}); }

  // An account of the domain reached by that name; extensions get their
  // settings row.
  static int32_t account(int32_t d, const char* name, const char* type = "extensions") {
    int32_t sub = std::string(type) == "extensions" ? row(extensions, {}) : 0;
    int32_t a = row(users, {{&col_users_type, type}, {&col_users_domain, n(d)}, {&col_users_id, n(sub)}});
    row(user_alias, {{&col_user_alias_domain, n(d)}, {&col_user_alias_name, name}, {&col_user_alias_user, n(a)}});
    return a;
  }

  static int32_t call(int32_t d, const char* from, const char* to, const char* id = "call-1@phone") {
    return row(cobjs, {{&col_cobjs_id, id},
                       {&col_cobjs_domain, n(d)},
                       {&col_cobjs_ofrom, from},
                       {&col_cobjs_oto, to},
                       {&col_cobjs_from, from},
                       {&col_cobjs_to, to}});
  }

  // A leg the system placed to an extension's phone (inbound false) or the
  // leg of a phone that called (inbound true).
  static int32_t leg(int32_t c, int32_t ext, bool inbound, const char* port) {
    int32_t l = add_leg(inbound, str(port), str(("cid-" + std::string(port)).c_str()), cobjs.get(c, col_cobjs_from),
                        cobjs.get(c, col_cobjs_to), str("UA/1"), c, false);
    if (ext != 0) legs.set(l, col_legs_ext, str::str_int(ext), true, true);
    return l;
  }

  temp_dir dir;
};

// The values of the given tags (in the order asked, "|" between them) of
// every message of that kind posted down so far, in posting order; a tag
// the message lacks gives an empty value.
inline std::vector<std::string> posted_kind(int32_t kind, std::initializer_list<int32_t> tags) {
  std::vector<std::string> out;
  for (const str& m : posted_down) {
    soap_parsed p = soap_parse(m);
    if (p.kind != kind) continue;
    std::string line;
    bool first = true;
    for (int32_t tag : tags) {
      std::string value;
      for (const auto& [t2, v] : p.fields)
        if (t2 == tag) {
          value = v;
          break;
        }
      if (!first) line += "|";
      line += value;
      first = false;
    }
    out.push_back(line);
  }
  return out;
}

// A system setting changed for one test and put back afterwards.
class scoped_setting {
 public:
  scoped_setting(int index, const char* value) : index_(index), saved_(ctrl_read_registry(index)) {
    ctrl_write_registry(index, str(value), false);
  }
  ~scoped_setting() { ctrl_write_registry(index_, saved_, false); }
  scoped_setting(const scoped_setting&) = delete;
  scoped_setting& operator=(const scoped_setting&) = delete;

 private:
  int index_;
  str saved_;
};

}  // namespace call_test
