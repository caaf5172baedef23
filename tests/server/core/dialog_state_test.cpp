#include "server/core/dialog_state.h"

#include <gtest/gtest.h>

#include "bus/post_dialog_state.h"
#include "bus/soap_message.h"
#include "foundation/log.h"
#include "tests/server/core/dialog_fixture.h"

namespace {

class DialogState : public DialogFixture {
 protected:
  static dialog_state_fields state(const char* call_id, int32_t code, const char* reason) {
    dialog_state_fields f;
    f.call_id = str(call_id);
    f.max_duration = 3600;
    f.code = code;
    f.reason = str(reason);
    return f;
  }
  static void send(const dialog_state_fields& f) { kadmel_dispatch(build_dialog_state_set(f)); }
};

TEST_F(DialogState, RingingLegTakesEveryValueBeforeItsStateChanges) {
  call_port& p = leg(5);
  callid_ports.emplace(str("abc@host"), 5);
  dialog_state_fields f = state("abc@host", 180, "Ringing");
  f.prompt_list = str("audio_en/ringback.wav");
  f.loop = true;
  f.end_notice = true;
  f.cache = true;
  f.conference = str("802");
  f.chair = true;
  send(f);
  EXPECT_TRUE(p.controlled);
  EXPECT_NEAR(p.abs_timer.seconds_left(), 3600, 1);
  EXPECT_EQ(raw_text(p.abs_reason), "Maximum call duration");
  EXPECT_EQ(raw_text(p.play_spec), "audio_en/ringback.wav");
  EXPECT_TRUE(p.play_open_flag && p.play_loop && p.play_report_end && p.conference_speaker && p.sending && p.no_early_media);
  EXPECT_EQ(p.conference_id, 802);
  EXPECT_EQ(p.state_code, 180);
  // The prompt that fills early media is open before the response goes.
  EXPECT_TRUE(p.player.is_open());
  // Given a state: held requests are dispatched from now on.
  EXPECT_TRUE(p.state_given);
  // An outgoing leg given its first code sends its INVITE.
  EXPECT_EQ(raw_text(p.answer_reason), "Ringing");
  EXPECT_TRUE(p.invite_outstanding);
  EXPECT_EQ(raw_text(p.progress_state), "NR");
}

TEST_F(DialogState, MaximumDurationDefaultsTo600AndZeroArmsNone) {
  call_port& p = leg(3);
  str without = soap_tlv(65, soap_tlv(19, str("3")) + soap_tlv(136, str("200")) + soap_tlv(137, str("Ok")));
  kadmel_dispatch(without);
  EXPECT_NEAR(p.abs_timer.seconds_left(), 600, 1);
  call_port& q = leg(4);
  dialog_state_fields f = state("4", 200, "Ok");
  f.max_duration = 0;
  send(f);
  EXPECT_FALSE(q.abs_timer.is_armed());
  EXPECT_TRUE(q.controlled);
}

TEST_F(DialogState, UnknownLegIsReportedUpForEveryEndingCode) {
  struct Case {
    int32_t code;
    bool reported;
  } cases[] = {{180, false}, {200, false}, {299, false}, {300, true}, {302, true}, {399, true},
               {486, true},  {1487, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    records().up.clear();
    log.reset();
    send(state("gone@host", c.code, "x"));
    if (!c.reported) {
      EXPECT_TRUE(records().up.empty());
      EXPECT_TRUE(log.has("Not setting dialog state of non-existing call port (call-id=gone@host)", 5));
      continue;
    }
    EXPECT_TRUE(log.has("Call leg already terminated (call-id=gone@host, code=" + std::to_string(c.code) + ")", 7));
    ASSERT_EQ(records().up.size(), 1u);
    soap_parsed up = soap_parse(records().up[0]);
    EXPECT_EQ(up.kind, 18);
    EXPECT_EQ(up.fields, (soap_field_list{{19, "gone@host"}, {107, "nomedia"}, {117, ""}}));
  }
}

TEST_F(DialogState, LegWithoutDialogueIsEndedOnlyByAnEndingCode) {
  call_port& p = leg(7, false);
  send(state("7", 180, "Ringing"));
  EXPECT_TRUE(records().up.empty());
  EXPECT_EQ(p.port_index, 7);
  EXPECT_FALSE(p.controlled);
  send(state("7", 404, "Not Found"));
  // The end report, then what erasing the leg posts: the DTLS clean-up
  // and the terminate notice.
  ASSERT_EQ(records().up.size(), 3u);
  soap_parsed up = soap_parse(records().up[0]);
  EXPECT_EQ(up.kind, 18);
  EXPECT_EQ(up.fields, (soap_field_list{{19, "7"}, {107, "bye"}, {117, ""}}));
  EXPECT_EQ(soap_parse(records().up[1]).kind, 25);
  EXPECT_EQ(soap_parse(records().up[2]).kind, 16);
  EXPECT_EQ(p.port_index, -1);
  EXPECT_EQ(p.port_index, -1);
}

// An incoming leg has its dialogue from its INVITE, whatever the route
// field of outgoing legs holds: the control side can ring and answer it.
TEST_F(DialogState, IncomingLegIsRungWithoutARouteOfItsOwn) {
  call_port& p = leg(8, false);
  p.incoming = true;
  send(state("8", 180, "Ringing"));
  EXPECT_TRUE(p.controlled);
  EXPECT_EQ(p.state_code, 180);
  EXPECT_EQ(raw_text(p.answer_reason), "Ringing");
  EXPECT_FALSE(p.invite_outstanding);  // an incoming leg rings, it sends no INVITE
  EXPECT_EQ(p.port_index, 8);
}

TEST_F(DialogState, SamePromptListPlaysOnAndPlainRingingIsKeptWhenNotGiven) {
  call_port& p = leg(9);
  dialog_state_fields f = state("9", 180, "Ringing");
  f.prompt_list = str("moh.wav");
  f.loop = true;
  send(f);
  p.player.speed = 3;  // closing the prompt would reset it
  f.code = 181;  // no tag 121
  f.reason = str("Forwarded");
  send(f);
  EXPECT_TRUE(p.no_early_media);
  EXPECT_EQ(p.player.speed, 3);
  EXPECT_EQ(p.state_code, 181);
  EXPECT_EQ(raw_text(p.answer_reason), "Forwarded");
}

TEST_F(DialogState, LowerCodeAfterAnswerChangesOnlyTheMedia) {
  call_port& p = leg(11);
  send(state("11", 200, "Ok"));
  dialog_state_fields f = state("11", 180, "Ringing");
  f.prompt_list = str("hold.wav");
  f.conference = str("5");
  f.loop = true;
  send(f);
  EXPECT_EQ(p.state_code, 200);
  EXPECT_EQ(raw_text(p.answer_reason), "Ok");
  EXPECT_EQ(raw_text(p.play_spec), "hold.wav");
  EXPECT_EQ(p.conference_id, 5);
  EXPECT_TRUE(p.play_loop);
}

TEST_F(DialogState, ForkThatLostStoresTheCodeWithout1000) {
  call_port& p = leg(12);
  send(state("12", 180, "Ringing"));
  send(state("12", 1487, "Request Terminated"));
  EXPECT_EQ(p.state_code, 487);
  EXPECT_TRUE(p.cancel_elsewhere);
}

TEST_F(DialogState, ProxyPeerIsTakenOnlyFromADecimalPortIndex) {
  call_port& peer = leg(17);
  peer.proxy_mode = true;
  peer.media_sdp_text = str("v=0 peer");
  struct Case {
    const char* peer;
    bool copied;
  } cases[] = {{"17", true}, {" 17 ", true}, {"x17", false}, {"17x", false}, {"1024", false},
               {"-1", false}, {"", false}, {"4294967313", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.peer);
    call_port& p = leg(20);
    dialog_state_fields f = state("20", 200, "Ok");
    f.proxy_peer = str(c.peer);
    send(f);
    EXPECT_EQ(p.proxy_mode, c.copied);
    EXPECT_EQ(raw_text(p.media_sdp_text), c.copied ? "v=0 peer" : "");
  }
}

TEST_F(DialogState, CaptureIsJoinedWithTheCallObjectAndDirectory) {
  call_port& p = leg(21);
  dialog_state_fields f = state("21", 200, "Ok");
  f.cobj_id = 77;
  f.capture_dir = str("pcap/20261217/0912");
  send(f);
  EXPECT_EQ(p.pcap_id, 77);
  ASSERT_EQ(pcap_recordings.count(77), 1u);
  EXPECT_EQ(raw_text(pcap_recordings[77].file.file_name), "pcap/20261217/0912-004d.pcap");
}

TEST_F(DialogState, GarbagePayloadsChangeNothingTheyDoNotName) {
  leg(1);
  const std::string garbage[] = {
      std::string(),
      std::string("\x13", 1),
      std::string("\x13\xff\xff\xff" "1", 5),
      std::string("\x88\x00\x00\x03" "abc\x13\x00\x00\x01" "1", 12),
      std::string("\x13\x00\x00\x01" "1\x88\x00\x00\x01" "\x30\x79\x00\x00\x00", 15),
      std::string(300, '\xff'),
  };
  for (const std::string& g : garbage) {
    SCOPED_TRACE(g.size());
    soap_dialog_state_set(str(g.data(), static_cast<int32_t>(g.size())));
    kadmel_dispatch(soap_tlv(65, str(g.data(), static_cast<int32_t>(g.size()))));
  }
  EXPECT_EQ(call_port_at(1)->port_index, 1);
  EXPECT_TRUE(records().up.empty());
}

}  // namespace
