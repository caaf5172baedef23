#include "server/core/media_handlers.h"

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"

#include "bus/media_tags.h"
#include "bus/post_media.h"
#include "bus/setting_numbers.h"
#include "bus/soap_message.h"
#include "foundation/str_util.h"
#include "server/core/kadmel_dispatch.h"
#include "server/core/playback_handlers.h"
#include "tests/server/core/media_fixture.h"

namespace media_test {
namespace {

using handlers = media_fixture;

std::set<int32_t> dests(int32_t index) { return call_port_at(index)->rtp_destinations; }

str fields_of(std::initializer_list<std::pair<int32_t, const char*>> pairs) {
  str out;
  for (const auto& p : pairs) out += soap_tlv(p.first, s(p.second));
  return out;
}

// Kind 10: every named leg sends to every other; unknown names and
// repeats change nothing; a single leg ends up sending to none.
TEST_F(handlers, ConnectCallsTable) {
  struct {
    const char* name;
    std::vector<const char*> ids;
    std::set<int32_t> a, b, c;
  } cases[] = {
      {"two legs", {"call-a", "call-b"}, {2}, {1}, {}},
      {"by index text", {"1", "2"}, {2}, {1}, {}},
      {"a twice", {"call-a", "call-a", "call-b"}, {2}, {1}, {}},
      {"three", {"call-a", "call-b", "3"}, {2, 3}, {1, 3}, {1, 2}},
      {"only a", {"call-a", "nobody"}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t i : {1, 2, 3}) call_port_at(i)->set_rtp_dest({});
    make_leg(1, "call-a");
    make_leg(2, "call-b");
    make_leg(3, "call-c");
    str fields;
    for (const char* id : c.ids) fields += soap_tlv(media_tag::call_id, s(id));
    kadmel_dispatch(soap_tlv(media_kind::connect_calls, fields));
    EXPECT_EQ(dests(1), c.a);
    EXPECT_EQ(dests(2), c.b);
    EXPECT_EQ(dests(3), c.c);
  }
}

// Two connected legs with nothing else going on relay in pass-through mode
// and both send; with pass-through forbidden they stay media-aware.
TEST_F(handlers, ConnectChoosesPassThrough) {
  call_port& a = make_leg(1, "call-a");
  call_port& b = make_leg(2, "call-b");
  kadmel_dispatch(build_connect_calls(s("call-a"), s("call-b")));
  EXPECT_EQ(a.send_paused, 1);
  EXPECT_EQ(b.send_paused, 1);
  EXPECT_FALSE(a.sending || b.sending);  // the relay sends for them
  EXPECT_EQ(a.senders[0].source_port, 2);
  EXPECT_EQ(b.senders[0].source_port, 1);

  wipe_call_port(1);
  wipe_call_port(2);
  put_setting(reg_allow_pass_through, s("false"));
  call_port& c = make_leg(1, "call-a");
  call_port& d = make_leg(2, "call-b");
  kadmel_dispatch(build_connect_calls(s("call-a"), s("call-b")));
  EXPECT_EQ(c.send_paused, 0);
  EXPECT_EQ(d.send_paused, 0);
  put_setting(reg_allow_pass_through, s(""));
}

// Kinds 6 and 7: add and remove receivers, and a clear that leaves the
// mode alone.
TEST_F(handlers, ChangeAndClearRtpDest) {
  call_port& a = make_leg(1, "call-a");
  make_leg(2, "call-b");
  make_leg(3, "call-c");
  kadmel_dispatch(build_change_rtp_dest(s("call-a"), s("call-b")));
  EXPECT_EQ(dests(1), (std::set<int32_t>{2}));
  EXPECT_TRUE(a.sending);
  EXPECT_EQ(a.send_paused, 0);  // a takes no one's media: no single source slot
  // Again the same receiver: the set stays, and an unknown one is ignored.
  kadmel_dispatch(build_change_rtp_dest(s("call-a"), s("call-b")));
  kadmel_dispatch(build_change_rtp_dest(s("call-a"), s("nobody")));
  EXPECT_EQ(dests(1), (std::set<int32_t>{2}));
  // Several adds and a remove in one message.
  kadmel_dispatch(soap_tlv(media_kind::change_rtp_dest,
                           fields_of({{media_tag::call_id, "call-a"},
                                      {media_tag::add_listener, "3"},
                                      {media_tag::remove_listener, "call-b"}})));
  EXPECT_EQ(dests(1), (std::set<int32_t>{3}));
  EXPECT_EQ(call_port_at(2)->senders[0].source_port, -1);
  EXPECT_EQ(call_port_at(3)->senders[0].source_port, 1);
  kadmel_dispatch(build_clear_rtp_dest(s("call-a")));
  EXPECT_TRUE(dests(1).empty());
  EXPECT_EQ(call_port_at(3)->senders[0].source_port, -1);
}

// A third sender finds no free source slot on the receiver.
TEST_F(handlers, ThirdSenderGetsNoSlot) {
  make_leg(1, "r");
  make_leg(2, "x");
  make_leg(3, "y");
  make_leg(4, "z");
  for (const char* sender : {"x", "y", "z"}) kadmel_dispatch(build_change_rtp_dest(s(sender), s("r")));
  EXPECT_EQ(call_port_at(1)->senders[0].source_port, 2);
  EXPECT_EQ(call_port_at(1)->senders[1].source_port, 3);
  EXPECT_EQ(dests(4), (std::set<int32_t>{1}));
}

TEST_F(handlers, MuteFaxAndConference) {
  call_port& a = make_leg(5, "call-a");
  conference_mixer(7, 0);
  struct {
    const char* name;
    str message;
    bool call_port::*flag;
    bool expected;
  } cases[] = {
      {"mute", build_call_mute(s("call-a"), true), &call_port::call_muted, true},
      {"unmute", build_call_mute(s("call-a"), false), &call_port::call_muted, false},
      {"mute, capitals", soap_tlv(media_kind::call_mute,
                                  fields_of({{media_tag::call_id, "5"}, {media_tag::muted, "TRUE"}})),
       &call_port::call_muted, false},
      {"fax on", build_fax_detection(s("call-a"), true), &call_port::fax_detection, true},
      {"fax off", build_fax_detection(s("5"), false), &call_port::fax_detection, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    a.*c.flag = !c.expected;
    kadmel_dispatch(c.message);
    EXPECT_EQ(a.*c.flag, c.expected);
  }
  kadmel_dispatch(build_conf_mute(s("7"), true));
  EXPECT_TRUE(conference_mixers.at(7).muted);
  kadmel_dispatch(soap_tlv(media_kind::conf_mute, fields_of({{media_tag::conference_number, "7"},
                                                             {media_tag::muted, "True"}})));
  EXPECT_FALSE(conference_mixers.at(7).muted);
  // No conference 8: nothing is made.
  kadmel_dispatch(build_conf_mute(s("8"), true));
  EXPECT_EQ(conference_mixers.count(8), 0u);

  kadmel_dispatch(build_conference_announcement(s("7"), s("audio_en/a.wav audio_en/b.wav")));
  kadmel_dispatch(build_conference_announcement(s("7"), s("audio_en/c.wav")));
  EXPECT_EQ(t(conference_mixers.at(7).announcement.file), "audio_en/a.wav");
  EXPECT_EQ(t(conference_mixers.at(7).playlist), "audio_en/b.wav audio_en/c.wav");
}

TEST_F(handlers, FilesAndFax) {
  kadmel_dispatch(build_audio_flush(s("audio_moh/jazz.wav")));
  kadmel_dispatch(build_delete_file(s("recordings/a.wav"), true));
  kadmel_dispatch(build_delete_file(s("recordings/b.wav"), false));
  kadmel_dispatch(soap_tlv(media_kind::audio_flush, str()));
  ASSERT_EQ(file_requests().size(), 4u);
  EXPECT_EQ(file_requests()[0].kind, file_request_flush);
  EXPECT_EQ(file_requests()[0].file, "audio_moh/jazz.wav");
  EXPECT_EQ(file_requests()[1].kind, file_request_delete);
  EXPECT_TRUE(file_requests()[1].flag);  // kept on disk
  EXPECT_FALSE(file_requests()[2].flag);
  EXPECT_EQ(file_requests()[3].file, "");  // queued even without a name

  call_port& a = make_leg(9, "fax-leg");
  kadmel_dispatch(soap_tlv(media_kind::start_t38,
                           fields_of({{media_tag::call_id, "fax-leg"}, {media_tag::fax_file, "f1"}})));
  EXPECT_TRUE(a.t38.running);
  EXPECT_TRUE(a.t38.use_t38);  // without tag 52: T.38
  wipe_call_port(9);
  call_port& b = make_leg(9, "fax-leg");
  kadmel_dispatch(build_start_t38(s("fax-leg"), s("f2"), true, false));
  EXPECT_FALSE(b.t38.use_t38);
  EXPECT_EQ(t(b.t38.file), "f2");
  for (int page = 0; page < 3; ++page)
    kadmel_dispatch(build_add_fax_page(s("9"), str::str_repeat('x', 216 + page), 3));
  ASSERT_EQ(b.t38.pages.size(), 3u);
  EXPECT_EQ(b.t38.pages[2].length(), 218);
  EXPECT_EQ(b.t38.page_count, 3);
}

// Kind 49: every leg is hung up with "bye" and erased, and the tables are
// empty afterwards.
TEST_F(handlers, ResetEndsEveryLeg) {
  make_leg(1, "a").sending = true;
  make_leg(2, "b");
  make_leg(700, "c");
  conference_mixer(3, 0);
  log_capture log;
  log_levels levels({log_cat_media}, 8);
  kadmel_dispatch(soap_tlv(media_kind::reset, str()));
  // Each leg went through its hang-up before it was erased.
  std::vector<std::string> lines;
  for (const std::string& text : log.texts())
    if (text.find("Send hangup") != std::string::npos) lines.push_back(text);
  EXPECT_EQ(lines, (std::vector<std::string>{"Port 1: Send hangup with reason bye", "Port 2: Send hangup with reason bye",
                                             "Port 700: Send hangup with reason bye"}));
  EXPECT_TRUE(callid_ports.empty());
  EXPECT_TRUE(conference_mixers.empty());
  for (int32_t index : {1, 2, 700}) EXPECT_TRUE(call_port_at(index)->is_free());
}

TEST_F(handlers, PlayfileTable) {
  call_port& a = make_leg(1, "call-a");
  call_port& b = make_leg(2, "call-b");
  // Two legs and an unknown one; flags in any case.
  kadmel_dispatch(soap_tlv(media_kind::set_playfile,
                           fields_of({{media_tag::call_id, "call-a"},
                                      {media_tag::call_id, "ghost"},
                                      {media_tag::call_id, "call-b"},
                                      {media_tag::loop, "TRUE"},
                                      {media_tag::cache, "true"},
                                      {media_tag::prompt_list, "audio_en/x.wav space5"},
                                      {media_tag::speed, "2"},
                                      {media_tag::end_notice, "yes"}})));
  for (call_port* leg : {&a, &b}) {
    EXPECT_EQ(t(leg->play_spec), "audio_en/x.wav space5");
    EXPECT_TRUE(leg->play_loop);
    EXPECT_FALSE(leg->play_report_end);
    EXPECT_TRUE(leg->play_open_flag);
    EXPECT_EQ(leg->player.speed, 2);
  }
  // The same list again keeps the reader; only the flags change.
  kadmel_dispatch(soap_tlv(media_kind::set_playfile,
                           fields_of({{media_tag::call_id, "1"},
                                      {media_tag::end_notice, "true"},
                                      {media_tag::prompt_list, "audio_en/x.wav space5"}})));
  EXPECT_EQ(a.player.speed, 2);
  EXPECT_TRUE(a.play_report_end);
  EXPECT_FALSE(a.play_loop);
  // An empty list stops.
  kadmel_dispatch(soap_tlv(media_kind::set_playfile,
                           fields_of({{media_tag::call_id, "1"}, {media_tag::prompt_list, ""}})));
  EXPECT_TRUE(a.play_spec.empty());

  // Kind 73: speed, and 1 without a speed field.
  kadmel_dispatch(build_playback_speed(s("call-b"), -3));
  EXPECT_EQ(b.player.speed, -3);
  kadmel_dispatch(soap_tlv(media_kind::playback_speed, fields_of({{media_tag::call_id, "2"}})));
  EXPECT_EQ(b.player.speed, 1);
}

TEST_F(handlers, MohfileTable) {
  call_port& a = make_leg(4, "call-a");
  kadmel_dispatch(soap_tlv(media_kind::set_mohfile, fields_of({{media_tag::call_id, "call-a"},
                                                               {media_tag::moh_source, "audio_moh/j.wav"},
                                                               {media_tag::moh_gain_target, "65536"},
                                                               {media_tag::moh_gain_step, "4"},
                                                               {media_tag::moh_seek, "10"}})));
  EXPECT_EQ(t(a.moh_spec), "audio_moh/j.wav");
  EXPECT_EQ(t(a.moh_reader.mode), "10");
  EXPECT_EQ(a.moh_gain_target, 65536);
  EXPECT_EQ(a.moh_gain_step, 4);
  EXPECT_TRUE(a.sending);
  // The same source, a fade down: the music stays.
  kadmel_dispatch(soap_tlv(media_kind::set_mohfile, fields_of({{media_tag::call_id, "4"},
                                                               {media_tag::moh_source, "audio_moh/j.wav"},
                                                               {media_tag::moh_gain, "30000"},
                                                               {media_tag::moh_gain_target, "8192"},
                                                               {media_tag::moh_gain_step, "-128"}})));
  EXPECT_EQ(t(a.moh_spec), "audio_moh/j.wav");
  EXPECT_EQ(a.moh_gain, 30000);
  EXPECT_EQ(a.moh_gain_step, -128);
  // An empty source stops and silences at once.
  kadmel_dispatch(soap_tlv(media_kind::set_mohfile, fields_of({{media_tag::call_id, "4"},
                                                               {media_tag::moh_source, ""},
                                                               {media_tag::moh_gain_target, "0"},
                                                               {media_tag::moh_gain_step, "-512"}})));
  EXPECT_TRUE(a.moh_spec.empty());
  EXPECT_EQ(a.moh_gain, 0);
  // Without a source field only the given values change.
  kadmel_dispatch(soap_tlv(media_kind::set_mohfile,
                           fields_of({{media_tag::call_id, "4"}, {media_tag::moh_gain, "12x"}})));
  EXPECT_EQ(a.moh_gain, 12);
  EXPECT_EQ(a.moh_gain_step, -512);
}

const int32_t media_kinds[] = {2, 4, 6, 7, 8, 9, 10, 12, 49, 66, 69, 73, 74, 79, 85};

// Every kind of the table survives garbage payloads and cut messages, and
// leaves unnamed legs alone.
TEST_F(handlers, GarbagePayloads) {
  call_port& a = make_leg(1, "call-a");
  a.play_spec = s("keep");
  std::vector<str> payloads = {str(), s("\x13"), s("\x13\xff\xff\xff"), str("\x13\x00\x00\x05" "ab", 6),
                               str::str_repeat('\xff', 40)};
  for (int i = 0; i < 200; ++i) payloads.push_back(random_bytes(static_cast<int>(random_range(0, 64))));
  install_down_handlers();
  for (int32_t kind : media_kinds) {
    SCOPED_TRACE(kind);
    if (kind == media_kind::reset) continue;  // would end the leg
    for (const str& payload : payloads) {
      down_handlers[kind](payload);
      kadmel_dispatch(soap_tlv(kind, payload));
      kadmel_dispatch(soap_tlv(kind, payload).left(5));
    }
  }
  for (const str& payload : payloads) soap_reset(payload);
  EXPECT_TRUE(call_port_at(1)->is_free());
}

// Every media kind reaches its handler through the server's table.
TEST_F(handlers, TableHasEveryMediaKind) {
  install_down_handlers();
  for (int32_t kind : media_kinds) EXPECT_NE(down_handlers[kind], nullptr) << kind;
}

TEST_F(handlers, LookupIndex) {
  make_leg(5, "5abc");
  make_leg(6, "17");  // a Call-ID entry wins over the number
  struct {
    const char* name;
    int32_t expected;
  } cases[] = {{"5", 5}, {" 5 ", 5}, {"5abc", 5}, {"17", 6}, {"6", 6},
               {"7", -1}, {"1024", -1}, {"-1", -1}, {"ghost", -1}, {"", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lookup_index(s(c.name)), c.expected);
  }
}

}  // namespace
}  // namespace media_test
