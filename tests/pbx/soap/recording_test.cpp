#include "pbx/soap/recording.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "app/up_handlers.h"
#include "bus/setting_numbers.h"
#include "bus/soap_dispatch.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "mail/media_file_notice_standin.h"
#include "pbx/adhoc_record_standin.h"
#include "pbx/call_hangup.h"
#include "pbx/fax_job_standin.h"
#include "server/core/recording_messages.h"
#include "tests/support/down_messages.h"
#include "tests/support/payload_fields.h"
#include "web/websocket_users_standin.h"

namespace {

str s(const char* text) { return str(text); }

struct seen {
  std::vector<std::string> adhoc, files, frames, jobs;
};

// "<call> <code>" for every leg the hang-up of a call ended.
std::vector<std::string> hangups() {
  std::vector<std::string> out;
  for (int32_t leg = legs.first(); leg != 0; leg = legs.next(leg))
    if (legs.get(leg, col_legs_state).equals_cstring("terminated"))
      out.push_back(raw_text(legs.get(leg, col_legs_ref)) + " " + raw_text(legs.get(leg, col_legs_code)));
  return out;
}
seen& records() {
  static seen r;
  return r;
}

class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    install_up_handlers();
    for (table* t : {&legs, &cobjs}) {
      saved_persist_.push_back(t->persist);
      saved_hook_.push_back(t->on_change);
      t->set_persist(false);
      t->set_on_change(nullptr);
      t->clear();
    }
    saved_limit_ = ctrl_read_registry(reg_max_rec_duration);
    take_down_messages();
    records() = {};
    adhoc_record_observer = [](int32_t leg, const str& value) {
      records().adhoc.push_back(std::to_string(leg) + " " + raw_text(value));
    };
    media_file_observer = [](int32_t domain, const str& file) {
      records().files.push_back(std::to_string(domain) + " " + raw_text(file));
    };
    on_websocket_send_to_user = [](int32_t account, const str& json) {
      records().frames.push_back(std::to_string(account) + " " + raw_text(json));
    };
    fax_job_observer = [](const fax_job_report& r) {
      records().jobs.push_back(std::to_string(r.cobj_id) + " " + raw_text(r.state) + " " + raw_text(r.page) + "/" +
                               raw_text(r.pages));
    };
  }
  void TearDown() override {
    adhoc_record_observer = nullptr;
    media_file_observer = nullptr;
    on_websocket_send_to_user = nullptr;
    fax_job_observer = nullptr;
    cobj_delete_timers.clear();
    ctrl_write_registry(reg_max_rec_duration, saved_limit_, false);
    take_down_messages();
    std::vector<table*> tables = {&legs, &cobjs};
    for (size_t i = 0; i < tables.size(); ++i) {
      tables[i]->clear();
      tables[i]->set_persist(saved_persist_[i]);
      tables[i]->set_on_change(saved_hook_[i]);
    }
  }
  static int32_t add_row(table& t, std::initializer_list<std::pair<const str*, std::string>> cells) {
    const int32_t id = t.create_row(false);
    for (const auto& [column, value] : cells)
      t.set(id, *column, str(value.data(), static_cast<int32_t>(value.size())), false, false);
    return id;
  }
  static std::string field(const soap_parsed& message, int32_t tag) {
    std::string out = "(none)";
    for (const auto& [t, value] : message.fields)
      if (t == tag) out = value;
    return out;
  }
  static std::vector<soap_parsed> down() {
    std::vector<soap_parsed> out;
    for (const str& m : take_down_messages()) out.push_back(soap_parse(m));
    return out;
  }
  std::vector<bool> saved_persist_;
  std::vector<table_change_callback> saved_hook_;
  str saved_limit_;
};

TEST_F(Recording, SetRecordingLimitAndPromptsTable) {
  struct {
    const char* setting;
    const char* target;
    const char* prompts;
    std::string limit;    // field 48
    std::string expanded; // field 99
  } cases[] = {
      {"3600", "", "", "(none)", "(none)"},
      {"3600", "recordings/a.wav", "", "3600", "(none)"},
      {"0", "recordings/a.wav", "", "(none)", "(none)"},
      {"", "recordings/a.wav", "", "(none)", "(none)"},
      {"soon", "recordings/a.wav", "", "(none)", "(none)"},
      {"-10", "recordings/a.wav", "", "(none)", "(none)"},
      {"120", "recordings/a.wav", "beep.wav   note.wav", "120", "beep.wav note.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " / " + c.target + " / " + c.prompts);
    ctrl_write_registry(reg_max_rec_duration, s(c.setting), false);
    take_down_messages();  // the setting's own way down
    post_set_recording(s("7"), s("tape"), s(c.target), s("gsm"), false, s(c.prompts));
    const auto posted = down();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].kind, 75);
    EXPECT_EQ(field(posted[0], 19), "7");
    EXPECT_EQ(field(posted[0], 109), c.target);
    EXPECT_EQ(field(posted[0], 48), c.limit);
    EXPECT_EQ(field(posted[0], 99), c.expanded);
  }
}

TEST_F(Recording, ConferenceRegisterKeepsOneEntryPerRoomAndEndsItOnce) {
  ctrl_write_registry(reg_max_rec_duration, s("60"), false);
  take_down_messages();
  EXPECT_FALSE(is_conf_recording(5));
  post_set_conf_recording(5, s("conference"), s("d/conf5.wav"), s("gsm"), true);
  post_set_conf_recording(5, s("conference"), s("d/conf5b.wav"), s("linear"), true);
  EXPECT_TRUE(is_conf_recording(5));
  EXPECT_FALSE(is_conf_recording(6));
  auto posted = down();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1].kind, 86);
  EXPECT_EQ(field(posted[1], 19), "5");
  EXPECT_EQ(field(posted[1], 48), "60");

  uint64_t start = 1;
  str format = s("keep"), target = s("keep");
  post_end_conf_recording(6, start, format, target);
  EXPECT_TRUE(down().empty());
  EXPECT_EQ(start, 1u);
  EXPECT_EQ(raw_text(format), "keep");

  post_end_conf_recording(5, start, format, target);
  posted = down();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].kind, 87);
  EXPECT_EQ(posted[0].fields, (soap_field_list{{19, "5"}}));
  EXPECT_GT(start, 1u);
  EXPECT_EQ(raw_text(format), "linear");
  EXPECT_EQ(raw_text(target), "d/conf5b.wav");
  EXPECT_FALSE(is_conf_recording(5));

  start = 7;
  post_end_conf_recording(5, start, format, target);
  EXPECT_TRUE(down().empty());
  EXPECT_EQ(start, 7u);
}

TEST_F(Recording, ConferenceStopStillKeepsTheRoomInTheRegister) {
  post_set_conf_recording(9, s("conference"), s(""), s("gsm"), true);
  EXPECT_TRUE(is_conf_recording(9));
  uint64_t start = 0;
  str format, target = s("x");
  post_end_conf_recording(9, start, format, target);
  EXPECT_TRUE(target.empty());
  EXPECT_EQ(down().size(), 2u);
}

TEST_F(Recording, CaptureBringsTheOtherLegsInFirstWithOneDirectory) {
  const int32_t cobj = add_row(cobjs, {});
  const std::string ref = std::to_string(cobj);
  add_row(legs, {{&col_legs_ref, ref}, {&col_legs_cid, "leg-a"}, {&col_legs_id, "1"}});
  add_row(legs, {{&col_legs_ref, ref}, {&col_legs_cid, "leg-b"}, {&col_legs_id, "2"}});
  add_row(legs, {{&col_legs_ref, "999"}, {&col_legs_cid, "elsewhere"}});
  post_set_pcap(s("leg-b"), cobj);
  auto posted = down();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(field(posted[0], 19), "leg-a");
  EXPECT_EQ(field(posted[1], 19), "leg-b");
  const std::string directory = field(posted[0], 111);
  EXPECT_TRUE(std::regex_match(directory, std::regex("pcap/[0-9]{8}/[0-9]{4}"))) << directory;
  for (const auto& m : posted) {
    EXPECT_EQ(m.kind, 72);
    EXPECT_EQ(field(m, 96), ref);
    EXPECT_EQ(field(m, 111), directory);
  }
  EXPECT_EQ(raw_text(cobjs.get(cobj, col_cobjs_pcap)), directory);

  add_row(legs, {{&col_legs_ref, ref}, {&col_legs_cid, "leg-c"}});
  post_set_pcap(s("leg-c"), cobj);
  posted = down();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].fields, (soap_field_list{{19, "leg-c"}, {96, ref}, {111, directory}}));

  post_set_pcap(s("leg-c"), 0);
  posted = down();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].fields, (soap_field_list{{19, "leg-c"}, {96, "0"}}));
}

TEST_F(Recording, CaptureDirectoryNamesTheLocalMinute) {
  const std::string name = raw_text(pcap_directory_name());
  EXPECT_TRUE(std::regex_match(name, std::regex("pcap/20[0-9]{2}(0[1-9]|1[0-2])[0-3][0-9]/([01][0-9]|2[0-3])[0-5][0-9]")))
      << name;
}

TEST_F(Recording, FaxProgressTable) {
  struct {
    const char* state;
    const char* page;
    const char* pages;
    std::string cmc;
    size_t hangups;
  } cases[] = {
      {"send_dcn", "2", "3", "FAX: 2/3", 0},
      {"finished", "3", "3", "old", 1},
      {"send_page", "0", "3", "old", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    records() = {};
    legs.clear();
    cobjs.clear();
    const int32_t cobj = add_row(cobjs, {{&col_cobjs_id, "call-17"}, {&col_cobjs_i1, "44"}, {&col_cobjs_cmc, "old"}});
    add_row(legs, {{&col_legs_id, "12"}, {&col_legs_ref, std::to_string(cobj)}});
    const std::string body = std::string("{\"state\":\"") + c.state + "\",\"page\":\"" + c.page + "\",\"pages\":\"" +
                             c.pages + "\",\"percent\":\"50\"}";
    process_soap(build_fax_progress(12, str(body.data(), static_cast<int32_t>(body.size()))));
    EXPECT_EQ(raw_text(cobjs.get(cobj, col_cobjs_i8)), body);
    EXPECT_EQ(raw_text(cobjs.get(cobj, col_cobjs_cmc)), c.cmc);
    EXPECT_EQ(records().frames, (std::vector<std::string>{
                                    std::string("44 {\"action\":\"fax-update\",\"id\":\"call-17\",\"state\":\"") +
                                    c.state + "\",\"page\":\"" + c.page + "\",\"pages\":\"" + c.pages +
                                    "\",\"percent\":\"50\"}"}));
    ASSERT_EQ(hangups().size(), c.hangups);
    if (c.hangups) {
      EXPECT_EQ(hangups()[0], std::to_string(cobj) + " 486");
      EXPECT_TRUE(cobj_delete_timers[cobj].is_armed());
    }
    EXPECT_EQ(records().jobs, (std::vector<std::string>{std::to_string(cobj) + " " + c.state + " " + c.page + "/" +
                                                        c.pages}));
  }
}

TEST_F(Recording, FaxProgressOfAnUnknownLegDoesNothing) {
  const int32_t cobj = add_row(cobjs, {{&col_cobjs_id, "call-1"}});
  add_row(legs, {{&col_legs_id, "3"}, {&col_legs_ref, std::to_string(cobj)}});
  process_soap(build_fax_progress(4, s("{\"state\":\"finished\"}")));
  // A leg whose call object is gone: no call to hang up or to update.
  add_row(legs, {{&col_legs_id, "4"}, {&col_legs_ref, std::to_string(cobj + 1)}});
  process_soap(build_fax_progress(4, s("{\"state\":\"finished\"}")));
  EXPECT_TRUE(cobjs.get(cobj, col_cobjs_i8).empty());
  EXPECT_TRUE(records().frames.empty());
  EXPECT_TRUE(hangups().empty());
  EXPECT_TRUE(records().jobs.empty());
}

TEST_F(Recording, FaxProgressOfACallWithoutAccountGoesToNoWebClient) {
  for (const char* account : {"", "0", "-3", "none"}) {
    SCOPED_TRACE(account);
    records() = {};
    legs.clear();
    cobjs.clear();
    const int32_t cobj = add_row(cobjs, {{&col_cobjs_id, "c2"}, {&col_cobjs_i1, account}});
    add_row(legs, {{&col_legs_id, "6"}, {&col_legs_ref, std::to_string(cobj)}});
    process_soap(build_fax_progress(6, s("{\"state\":\"send_page\",\"page\":\"1\",\"pages\":\"2\"}")));
    EXPECT_TRUE(records().frames.empty());
    EXPECT_FALSE(cobjs.get(cobj, col_cobjs_i8).empty());
    EXPECT_EQ(records().jobs, (std::vector<std::string>{std::to_string(cobj) + " send_page 1/2"}));
  }
}

TEST_F(Recording, FaxProgressWithABadBodyStillStoresAndNotifies) {
  const int32_t cobj = add_row(cobjs, {{&col_cobjs_id, "c9"}, {&col_cobjs_i1, "8"}});
  add_row(legs, {{&col_legs_id, "5"}, {&col_legs_ref, std::to_string(cobj)}});
  for (const char* body : {"not json", "{\"state\":7,\"page\":[1]}", "", "[\"send_dcn\"]"}) {
    SCOPED_TRACE(body);
    records() = {};
    process_soap(build_fax_progress(5, s(body)));
    EXPECT_EQ(raw_text(cobjs.get(cobj, col_cobjs_i8)), body);
    EXPECT_EQ(records().frames,
              (std::vector<std::string>{
                  "8 {\"action\":\"fax-update\",\"id\":\"c9\",\"state\":\"\",\"page\":\"\",\"pages\":\"\",\"percent\":\"\"}"}));
    EXPECT_TRUE(hangups().empty());
  }
}

TEST_F(Recording, RecordSwitchReachesTheLegByItsId) {
  const int32_t leg = add_row(legs, {{&col_legs_id, "31"}});
  process_soap(build_record_switch(31, s("on")));
  process_soap(build_record_switch(31, s("sideways")));
  process_soap(build_record_switch(32, s("off")));
  EXPECT_EQ(records().adhoc, (std::vector<std::string>{std::to_string(leg) + " on", std::to_string(leg) + " sideways"}));
}

TEST_F(Recording, MediaFileWrittenHandsOnAllButCaptureTraces) {
  process_soap(build_media_file_written(3, s(""), s("recordings/r1.wav")));
  process_soap(build_media_file_written(0, s("17"), s("fax/in-17.tif")));
  process_soap(build_media_file_written(3, s(""), s("pcap/20260101/0930-002a.pcap")));
  process_soap(build_media_file_written(3, s(""), s("pcap/20260101/0930-002a.wav")));
  EXPECT_EQ(records().files, (std::vector<std::string>{"3 recordings/r1.wav", "0 fax/in-17.tif",
                                                       "3 pcap/20260101/0930-002a.wav"}));
}

TEST_F(Recording, HandlersTakeFieldsInAnyOrderAndTheLastValue) {
  add_row(legs, {{&col_legs_id, "31"}});
  process_soap(soap_tlv(20, soap_tlv_cstr(135, "off") + soap_tlv_cstr(19, "99") + soap_tlv_cstr(77, "x") +
                                soap_tlv_cstr(19, "31") + soap_tlv_cstr(135, "on")));
  ASSERT_EQ(records().adhoc.size(), 1u);
  EXPECT_EQ(records().adhoc[0].substr(records().adhoc[0].find(' ')), " on");
}

TEST_F(Recording, GarbagePayloadsAreHarmless) {
  const int32_t cobj = add_row(cobjs, {{&col_cobjs_id, "c"}});
  add_row(legs, {{&col_legs_id, "0"}, {&col_legs_ref, std::to_string(cobj)}});
  const std::vector<std::string> payloads = {
      "", "\x13", "\x13\x00", std::string("\x13\x00\x00\x05" "ab", 6), std::string("\x13\x00\x00\x01", 4),
      std::string(300, '\xff'), std::string("\x13\x00\x00\x00\x0f\xff\xff\xff", 8), "garbage without form"};
  for (up_handler handler : {process_record_switch, process_media_file_written, process_fax_progress}) {
    for (const std::string& p : payloads) {
      handler(str(p.data(), static_cast<int32_t>(p.size())));
    }
  }
  EXPECT_TRUE(hangups().empty());
  EXPECT_TRUE(records().jobs.empty());
  EXPECT_TRUE(records().frames.empty());
}

}  // namespace
