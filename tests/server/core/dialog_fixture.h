// Fixture of the dialog-state and in-dialog handler tests: a few call-port
// slots set up as legs in use, and the stand-ins' observers recording what
// the handlers asked of the legs, the registrar and the up queue.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bus/soap_queues.h"
#include "server/call_port/port_table.h"
#include "tests/server/call_port_wipe.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/core/kadmel_dispatch.h"
#include "server/registrar/reg_instance.h"
#include "server/transport/send_path.h"
#include "server/transport/ua_profile.h"
#include "tests/support/log_capture.h"
#include "tests/support/payload_fields.h"

struct dialog_records {
  std::vector<std::pair<int32_t, std::string>> leg_actions;
  std::vector<sip_message> registrar_sent;  // requests sent outside any leg
  std::vector<std::string> ua_profile_answers;
  std::vector<str> up;
  static dialog_records& get() {
    static dialog_records r;
    return r;
  }
};

class DialogFixture : public ::testing::Test {
 protected:
  static constexpr int32_t slots_used = 40;

  void SetUp() override {
    install_down_handlers();
    {
      mutex_guard g(log_mutex, "DialogFixture");
      saved_soap_level_ = system_log.level[log_cat_soap];
      saved_sip_level_ = system_log.level[log_cat_sip];
      system_log.level[log_cat_soap] = 9;
      system_log.level[log_cat_sip] = 9;
    }
    for (int32_t i = 0; i < slots_used; ++i) wipe_call_port(i);
    callid_ports.clear();
    reg_ins.clear();
    records() = dialog_records();
    call_port_action_observer = [](int32_t port, const str& action) {
      records().leg_actions.emplace_back(port, raw_text(action));
    };
    ua_profile_notify_observer = [](const str& mac, const str& url, bool to_contact) {
      records().ua_profile_answers.push_back(raw_text(mac) + " " + raw_text(url) + (to_contact ? " contact" : " source"));
    };
    out_post_observer = [](const str& m) { records().up.push_back(m); };
    // What a leg sends, as "request METHOD" (a REFER with its Refer-To) or
    // "answer CODE CSEQ METHOD REASON".
    send_packet_observer = [](const sip_message& m) {
      if (m.is_request && m.port < 0) {
        records().registrar_sent.push_back(m);
        return;
      }
      std::string a;
      if (m.is_request) {
        a = "request " + raw_text(m.method);
        if (m.method == str("REFER")) a += " " + raw_text(m.get_header(str("Refer-To"), str("r")));
      } else {
        a = "answer " + std::to_string(m.status) + " " + std::to_string(m.cseq) + " " + raw_text(m.cseq_method) +
            " " + raw_text(m.reason);
      }
      records().leg_actions.emplace_back(m.port, a);
    };
  }
  void TearDown() override {
    call_port_action_observer = nullptr;
    ua_profile_notify_observer = nullptr;
    out_post_observer = nullptr;
    send_packet_observer = nullptr;
    for (int32_t i = 0; i < slots_used; ++i) wipe_call_port(i);
    callid_ports.clear();
    reg_ins.clear();
    mutex_guard g(log_mutex, "~DialogFixture");
    system_log.level[log_cat_soap] = saved_soap_level_;
    system_log.level[log_cat_sip] = saved_sip_level_;
  }

  static dialog_records& records() { return dialog_records::get(); }

  // A leg in use on slot i; `routed` when its dialogue is set up.
  static call_port& leg(int32_t i, bool routed = true) {
    call_port& p = *call_port_at(i);
    wipe_call_port(i);
    p.port_index = i;
    if (routed) {
      p.route_set.push_back(str("<sip:peer@10.0.0.1>"));
      p.dialog_records[str()].targets = {name_addr(str("<sip:peer@10.0.0.1>"))};
    }
    return p;
  }
  // A registration whose device's contact has the Call-ID as its user
  // part, so what is sent to it tells which one it went to.
  static reg_instance& registration(const char* call_id) {
    reg_instance& r = reg_ins[str(call_id)];
    r.call_id = str(call_id);
    r.route = {name_addr(str("<sip:") + str(call_id) + str("@10.0.0.9:5062>"))};
    return r;
  }
  // The user part of the request URI of each request sent to a registration.
  static std::vector<std::string> registrar_targets() {
    std::vector<std::string> out;
    for (sip_message& m : records().registrar_sent) out.push_back(raw_text(m.request_uri.user_or_number()));
    return out;
  }
  static std::vector<std::string> actions_of(int32_t port) {
    std::vector<std::string> out;
    for (const auto& [p, a] : records().leg_actions)
      if (p == port) out.push_back(a);
    return out;
  }

  // A line of any category at exactly this level.
  bool logged(const std::string& text, int category, int level) const {
    for (const log_entry& e : log.entries())
      if (static_cast<int>(e.category) == category && static_cast<int>(e.level) == level && raw_text(e.text) == text)
        return true;
    return false;
  }

  log_capture log{9};
  uint32_t saved_soap_level_ = 0;
  uint32_t saved_sip_level_ = 0;
};
