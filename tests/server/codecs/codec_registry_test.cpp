#include "server/codecs/codec_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "tests/support/server_settings.h"

namespace {

std::string name_of(int32_t id) {
  const str n = codec_rtpmap_name(id);
  return std::string(n.data(), static_cast<size_t>(n.length()));
}

std::vector<std::string> names(const std::vector<int32_t>& ids) {
  std::vector<std::string> out;
  for (int32_t id : ids) out.push_back(name_of(id));
  return out;
}

TEST(CodecRegistry, TheTwelveNamesHoldTheirIdsAndNames) {
  init_codecs();
  const struct {
    int32_t* variable;
    int32_t id;
    const char* name;
  } rows[] = {
      {&codec_id_telephone_event, 1, "telephone-event/8000"}, {&codec_id_pcmu, 2, "PCMU/8000"},
      {&codec_id_pcma, 3, "PCMA/8000"},   {&codec_id_gsm, 4, "GSM/8000"},     {&codec_id_g726, 5, "G726-32/8000"},
      {&codec_id_g722, 6, "G722/8000"},   {&codec_id_g729, 7, "G729/8000"},   {&codec_id_opus, 8, "opus/48000"},
      {&codec_id_cn, 9, "CN/8000"},       {&codec_id_l16, 10, "L16/8000"},    {&codec_id_l16l, 11, "L16L/8000"},
      {&codec_id_l16b, 12, "L16B/8000"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(*r.variable, r.id);
    EXPECT_EQ(name_of(r.id), r.name);
    EXPECT_EQ(codec_id_of_name(str(r.name)), r.id);
  }
  EXPECT_EQ(name_of(0), "");
  EXPECT_EQ(name_of(-1), "");
  EXPECT_EQ(name_of(100000), "");
}

TEST(CodecRegistry, NamesAreComparedWithoutCaseAndChannelCount) {
  const struct {
    const char* name;
    int32_t* id;
  } rows[] = {
      {"PCMU/8000", &codec_id_pcmu}, {"pcmu/8000", &codec_id_pcmu},   {"PcMu/8000", &codec_id_pcmu},
      {"opus/48000/2", &codec_id_opus}, {"OPUS/48000/1", &codec_id_opus}, {"g729a/8000", &codec_id_g729},
      {"G729A/8000", &codec_id_g729}, {"G729/8000", &codec_id_g729},
  };
  for (const auto& r : rows) EXPECT_EQ(codec_id_of_name(str(r.name)), *r.id) << r.name;
  EXPECT_EQ(name_of(codec_id_pcmu), "PCMU/8000");
  // An rtpmap line without its encoding name names nothing and adds nothing.
  EXPECT_EQ(codec_id_of_name(str()), -1);
  EXPECT_EQ(codec_id_of_short_name(str()), 0);
}

// The name table only grows, so this one test owns the first learnt names.
TEST(CodecRegistry, LearntNamesKeepTheirIdAndCaseAndAreShortNames) {
  const int32_t speex = codec_id_of_name(str("Speex/16000/1"));
  EXPECT_GE(speex, 13);
  EXPECT_EQ(codec_id_of_name(str("speex/16000")), speex);
  EXPECT_EQ(name_of(speex), "Speex/16000/1");
  EXPECT_EQ(codec_id_of_short_name(str("speex")), speex);
  EXPECT_EQ(codec_id_of_short_name(str("SPEEX")), speex);
  const int32_t next = codec_id_of_name(str("iLBC/8000"));
  EXPECT_EQ(next, speex + 1);
  // The AAL2 form of G.726 is learnt like any other name and remembered.
  EXPECT_EQ(codec_id_aal2_g726, -1);
  const int32_t aal2 = codec_id_of_name(str("AAL2-G726-32/8000"));
  EXPECT_EQ(codec_id_aal2_g726, aal2);
  EXPECT_NE(aal2, codec_id_g726);
}

TEST(CodecRegistry, ShortNamesAndPayloadNumbers) {
  const struct {
    const char* word;
    int32_t expected;  // -100: the PCMU id and so on, resolved below
    int32_t* id;
  } rows[] = {
      {"ulaw", 0, &codec_id_pcmu}, {"pcmu", 0, &codec_id_pcmu},   {"0", 0, &codec_id_pcmu},
      {" 0 ", 0, &codec_id_pcmu},  {"alaw", 0, &codec_id_pcma},   {"PCMA", 0, &codec_id_pcma},
      {"8", 0, &codec_id_pcma},    {"97", 0, &codec_id_opus},     {"gsm", 0, &codec_id_gsm},
      {"g729a", 0, &codec_id_g729}, {"G729", 0, &codec_id_g729},  {"g726-32", 0, &codec_id_g726},
      {"g722", 0, &codec_id_g722}, {"l16", 0, &codec_id_l16},     {"L16B", 0, &codec_id_l16b},
      {"cn", 0, &codec_id_cn},     {"telephone-event", 0, &codec_id_telephone_event},
      {"100", -1, nullptr},        {"-5", -1, nullptr},           {"nothing", 0, nullptr},
      {"", 0, nullptr},            {"8x", 0, nullptr},            {"pcmu/8000", 0, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.word);
    EXPECT_EQ(codec_id_of_short_name(str(r.word)), r.id ? *r.id : r.expected);
  }
}

TEST(CodecRegistry, DefaultPayloadTypes) {
  init_codecs();
  const struct {
    int32_t type;
    int32_t* id;
  } rows[] = {{0, &codec_id_pcmu}, {8, &codec_id_pcma}, {3, &codec_id_gsm}, {96, &codec_id_g726},
              {97, &codec_id_opus}, {9, &codec_id_g722}, {101, &codec_id_telephone_event},
              {18, &codec_id_g729}, {13, &codec_id_cn}};
  for (const auto& r : rows) {
    EXPECT_EQ(default_codec_of_payload_type(r.type), *r.id) << r.type;
    EXPECT_EQ(default_payload_type_of_codec(*r.id), r.type) << r.type;
  }
  EXPECT_EQ(default_codec_of_payload_type(2), -1);
  EXPECT_EQ(default_payload_type_of_codec(codec_id_l16), -1);
  EXPECT_EQ(default_payload_type_of_codec(0), -1);
}

TEST(PayloadMap, BothDirectionsOverwriteAndClear) {
  payload_map m;
  EXPECT_EQ(m.codec_of(96), -1);
  EXPECT_EQ(m.payload_type_of(0), -1);
  m.set(96, 40);
  m.set(97, 40);
  m.set(0, 2);
  m.set(127, 50);
  m.set(300, 51);  // out of the RTP range, still kept as given
  EXPECT_EQ(m.codec_of(96), 40);
  EXPECT_EQ(m.codec_of(97), 40);
  EXPECT_EQ(m.payload_type_of(40), 97);
  EXPECT_EQ(m.codec_of(0), 2);
  EXPECT_EQ(m.codec_of(127), 50);
  EXPECT_EQ(m.codec_of(300), 51);
  EXPECT_EQ(m.codec_of(1), -1);
  m.set(96, 41);
  EXPECT_EQ(m.codec_of(96), 41);
  EXPECT_EQ(m.payload_type_of(41), 96);
  m.preference = {1, 2};
  m.clear();
  EXPECT_EQ(m.codec_of(96), -1);
  EXPECT_EQ(m.payload_type_of(40), -1);
  EXPECT_TRUE(m.preference.empty());
}

TEST(CodecPreference, BuiltFromTheSettingWithTelephoneEventLast) {
  const struct {
    const char* setting;
    std::vector<std::string> expected;
  } rows[] = {
      {"0 8 9", {"PCMU/8000", "PCMA/8000", "G722/8000", "telephone-event/8000"}},
      {"", {"telephone-event/8000"}},
      {" \t0  opus\r\n", {"PCMU/8000", "opus/48000", "telephone-event/8000"}},
      {"0 0 alaw", {"PCMU/8000", "PCMU/8000", "PCMA/8000", "telephone-event/8000"}},
      {"g726-32 unknown 100 gsm", {"G726-32/8000", "GSM/8000", "telephone-event/8000"}},
      {"g729 nothing 0", {"G729/8000", "PCMU/8000", "telephone-event/8000"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.setting);
    set_server_setting(reg_codec_preference, str(r.setting));
    load_codec_preference();
    EXPECT_EQ(names(default_payload_map.preference), r.expected);
  }
  set_server_setting(reg_codec_preference, str());
  load_codec_preference();
}

}  // namespace
