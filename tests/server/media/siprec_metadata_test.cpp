// Recording metadata of a recording leg: the time text, the document and
// the participants taken from the recorded call.
#include "server/media/siprec_metadata.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/clock.h"
#include "tests/server/media/media_port_fixture.h"
#include "tests/support/python_peer.h"
#include "tests/support/temp_dir.h"

namespace media_port_test {
namespace {

std::string t(const str& text) { return to_std(text); }

TEST(RsTime, AlwaysUtc) {
  struct {
    uint32_t seconds;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {1704423845, "2024-01-05T03:04:05Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {1709251199, "2024-02-29T23:59:59Z"},
      {4102444800u, "2100-01-01T00:00:00Z"},
      {4294967295u, "2106-02-07T06:28:15Z"},
  };
  // The time zone of the process changes nothing.
  setenv("TZ", "America/New_York", 1);
  for (const auto& c : cases) EXPECT_EQ(t(rs_time(c.seconds)), c.text) << c.seconds;
  unsetenv("TZ");
}

const char* const empty_document =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<recording xmlns=\"urn:ietf:params:xml:ns:recording:1\">\n"
    "  <datamode>complete</datamode>\n"
    "  <session session_id=\"\">\n"
    "  </session>\n"
    "</recording>";

TEST(RsMetadata, EmptyRecord) {
  rs_metadata m;
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(t(m.to_xml()), empty_document);
  // Only the session id makes a record non-empty.
  m.start_time = str("2024-01-05T03:04:05Z");
  m.participants.push_back({str("p"), {}});
  EXPECT_TRUE(m.empty());
  m.session.session_id = str("abc@pbx");
  EXPECT_FALSE(m.empty());
  m.clear();
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(t(m.to_xml()), empty_document);
}

// Every element once, in the fixed order, with the values escaped.
TEST(RsMetadata, EveryElementInItsPlace) {
  rs_metadata m;
  m.start_time = str("2024-01-05T03:04:05Z");
  m.end_time = str("2024-01-05T03:10:00Z");
  m.groups.push_back({str("g1"), str("a1"), str("")});
  m.session.session_id = str("s<1>");
  m.session.sip_session_ids = {str("sid")};
  m.session.reasons = {str("r1"), str("r2")};
  m.session.group_ref = str("g1");
  m.session.start_time = str("st");
  m.session.stop_time = str("sp");
  m.participants.push_back({str("p&1"), {{str("sip:a@x.test"), str("Ann \"A\" O'Neil")}, {str("tel:+1"), str()}}});
  m.streams.push_back({str("st1"), str("s<1>"), str("L")});
  m.streams.push_back({str("st2"), str("s<1>"), str()});
  m.session_recording_assocs.push_back({str("s<1>"), str("a"), str("d")});
  m.participant_session_assocs.push_back({str("p&1"), str("s<1>"), str(), str("d")});
  m.participant_stream_assocs.push_back({str("p&1"), {str("st1")}, {str("st2"), str("st3")}});
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<recording xmlns=\"urn:ietf:params:xml:ns:recording:1\">\n"
      "  <datamode>complete</datamode>\n"
      "  <start-time>2024-01-05T03:04:05Z</start-time>\n"
      "  <end-time>2024-01-05T03:10:00Z</end-time>\n"
      "  <group group_id=\"g1\">\n"
      "    <associate-time>a1</associate-time>\n"
      "  </group>\n"
      "  <session session_id=\"s&lt;1&gt;\">\n"
      "    <sipSessionID>sid</sipSessionID>\n"
      "    <reason>r1</reason>\n"
      "    <reason>r2</reason>\n"
      "    <group-ref>g1</group-ref>\n"
      "    <start-time>st</start-time>\n"
      "    <stop-time>sp</stop-time>\n"
      "  </session>\n"
      "  <participant participant_id=\"p&amp;1\">\n"
      "    <nameID aor=\"sip:a@x.test\"><name>Ann &quot;A&quot; O&apos;Neil</name></nameID>\n"
      "    <nameID aor=\"tel:+1\"><name></name></nameID>\n"
      "  </participant>\n"
      "  <stream stream_id=\"st1\" session_id=\"s&lt;1&gt;\">\n"
      "    <label>L</label>\n"
      "  </stream>\n"
      "  <stream stream_id=\"st2\" session_id=\"s&lt;1&gt;\">\n"
      "  </stream>\n"
      "  <sessionrecordingassoc session_id=\"s&lt;1&gt;\">\n"
      "    <associate-time>a</associate-time>\n"
      "    <disassociate-time>d</disassociate-time>\n"
      "  </sessionrecordingassoc>\n"
      "  <participantsessionassoc participant_id=\"p&amp;1\" session_id=\"s&lt;1&gt;\">\n"
      "    <disassociate-time>d</disassociate-time>\n"
      "  </participantsessionassoc>\n"
      "  <participantstreamassoc participant_id=\"p&amp;1\">\n"
      "    <send>st1</send>\n"
      "    <recv>st2</recv>\n"
      "    <recv>st3</recv>\n"
      "  </participantstreamassoc>\n"
      "</recording>";
  EXPECT_EQ(t(m.to_xml()), expected);
  // A copy is a value of its own.
  rs_metadata copy = m;
  copy.participants.clear();
  EXPECT_EQ(m.participants.size(), 1u);

  // The document is well-formed XML for a real parser.
  if (!python_peer::on_path("xmllint")) GTEST_SKIP() << "xmllint is not installed";
  temp_dir dir;
  ASSERT_TRUE(dir.create("rs_metadata_"));
  const std::string file = dir.file("m.xml");
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(expected.c_str(), f);
  fclose(f);
  EXPECT_EQ(system(("xmllint --noout " + file + " 2>/dev/null").c_str()), 0);
  dir.remove();
}

class fill_metadata : public media_port_fixture {
 protected:
  call_port& party(int32_t index, const char* remote) {
    call_port& leg = make_leg(index, phones[index % 4]);
    leg.remote_party = name_addr(str(remote));
    return leg;
  }
  udp_socket phones[4];
};

TEST_F(fill_metadata, ParticipantsInPortOrderFromTheirRemoteParty) {
  call_port& recorded = party(41, "\"Bob & Co\" <sip:101@pbx.test>;tag=b");
  party(40, "<sip:100@pbx.test>;tag=a");
  party(43, "\"Carl\" <sip:102@pbx.test>");
  recorded.rtp_destinations = {43, 40, 41, 42, 1024, -3};  // 42 is a free slot
  rs_metadata m;
  const uint64_t before = now_ms() / 1000;
  fill_recording_metadata(m, str("rec-1@pbx"), 41);
  const uint64_t after = now_ms() / 1000;
  EXPECT_FALSE(m.empty());
  EXPECT_EQ(t(m.session.session_id), "rec-1@pbx");
  EXPECT_TRUE(t(m.start_time) == t(rs_time(static_cast<uint32_t>(before))) ||
              t(m.start_time) == t(rs_time(static_cast<uint32_t>(after))));
  ASSERT_EQ(m.participants.size(), 3u);
  const char* ids[] = {"media-40", "media-41", "media-43"};
  const char* aors[] = {"sip:100@pbx.test", "sip:101@pbx.test", "sip:102@pbx.test"};
  const char* names[] = {"", "Bob & Co", "Carl"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(t(m.participants[i].participant_id), ids[i]);
    ASSERT_EQ(m.participants[i].name_ids.size(), 1u);
    EXPECT_EQ(t(m.participants[i].name_ids[0].aor), aors[i]);
    EXPECT_EQ(t(m.participants[i].name_ids[0].name), names[i]);
  }
  // Nothing else is filled.
  EXPECT_TRUE(m.end_time.empty());
  EXPECT_TRUE(m.groups.empty() && m.streams.empty() && m.session_recording_assocs.empty() &&
              m.participant_session_assocs.empty() && m.participant_stream_assocs.empty());
  EXPECT_TRUE(m.session.sip_session_ids.empty() && m.session.reasons.empty() && m.session.start_time.empty());
  const std::string xml = t(m.to_xml());
  EXPECT_NE(xml.find("<nameID aor=\"sip:101@pbx.test\"><name>Bob &amp; Co</name></nameID>"), std::string::npos);
  EXPECT_NE(xml.find("<nameID aor=\"sip:100@pbx.test\"><name></name></nameID>"), std::string::npos);
}

TEST_F(fill_metadata, ALegWithoutDestinationsIsTheOneParticipant) {
  party(40, "<sip:100@pbx.test>");
  rs_metadata m;
  fill_recording_metadata(m, str("rec-2@pbx"), 40);
  ASSERT_EQ(m.participants.size(), 1u);
  EXPECT_EQ(t(m.participants[0].participant_id), "media-40");
}

TEST_F(fill_metadata, ClearingTheLegEmptiesItsRecord) {
  call_port& leg = party(40, "<sip:100@pbx.test>");
  fill_recording_metadata(leg.siprec_metadata, str("rec-3@pbx"), 40);
  ASSERT_FALSE(leg.siprec_metadata.empty());
  leg.clear();
  EXPECT_TRUE(leg.siprec_metadata.empty());
  EXPECT_TRUE(leg.siprec_metadata.participants.empty());
  EXPECT_TRUE(leg.siprec_metadata.start_time.empty());
}

}  // namespace
}  // namespace media_port_test
