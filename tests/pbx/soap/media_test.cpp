#include "pbx/soap/media.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "crypto/digest.h"
#include "db/schema/catalogue.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "bus/setting_numbers.h"
#include "foundation/clock.h"
#include "foundation/encoding.h"
#include "scripting/speech_loader_standin.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_util.h"
#include "web/websocket_users_standin.h"

namespace {

using field_list = std::vector<std::pair<int32_t, std::string>>;

str s(const char* text) { return str(text); }
std::string t(const str& text) { return to_std(text); }

std::vector<std::string>& posted() {
  static std::vector<std::string> messages;
  return messages;
}
std::vector<speech_request>& loads() {
  static std::vector<speech_request> requests;
  return requests;
}
std::vector<std::string>& socket_events() {
  static std::vector<std::string> events;
  return events;
}
uint64_t fake_now = 0;

field_list fields_of(const std::string& message, int32_t& kind) {
  str rest = from_std(message);
  str payload;
  field_list out;
  if (!soap_next_tlv(rest, kind, payload)) return out;
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(payload, tag, value)) out.push_back({tag, t(value)});
  return out;
}

class media_senders : public ::testing::Test {
 protected:
  void SetUp() override {
    for (table* each : touched) {
      saved_persist.push_back(each->persist);
      each->set_persist(false);
      each->clear();
    }
    for (const schema_table& each : schema_catalogue)
      if (each.memory != nullptr) schema_declare_table(each);
    saved_audio = ctrl_read_registry(reg_language_audio);
    saved_tones = ctrl_read_registry(reg_language_tones);
    ctrl_write_registry(reg_language_audio, s("fr"), false);
    ctrl_write_registry(reg_language_tones, s(""), false);
    posted().clear();
    loads().clear();
    socket_events().clear();
    kadmel_post_observer = [](const str& message) { posted().push_back(t(message)); };
    on_load_speech = [](const speech_request& request) { loads().push_back(request); };
    on_websocket_send_to_user = [](int32_t account, const str& json) {
      socket_events().push_back(std::to_string(account) + " " + t(json));
    };
    fake_now = 1000000000000ULL;
    checked_prompt_clock = [] { return fake_now; };
    clear_checked_prompts();
    ASSERT_TRUE(dir.create("media_senders"));
    ASSERT_TRUE(dir.enter());

    domain = domains.create_row(false);
    domains.set(domain, s("lang_audio"), s("it"), false, false);
    domains.set(domain, s("lang_tones"), s("es"), false, false);
    cobj = cobjs.create_row(false);
    cobjs.set(cobj, s("lang"), s("de"), false, false);
    cobjs.set(cobj, s("domain"), str::str_int(domain), false, false);
    add_leg("leg-de", cobj);
    int32_t plain = cobjs.create_row(false);
    cobjs.set(plain, s("domain"), str::str_int(domain), false, false);
    add_leg("leg-domain", plain);
  }
  void TearDown() override {
    dir.remove();
    kadmel_post_observer = nullptr;
    on_load_speech = nullptr;
    on_websocket_send_to_user = nullptr;
    checked_prompt_clock = clock_ns;
    clear_checked_prompts();
    ctrl_write_registry(reg_language_audio, saved_audio, false);
    ctrl_write_registry(reg_language_tones, saved_tones, false);
    int i = 0;
    for (table* each : touched) {
      each->clear();
      each->set_persist(saved_persist[i++]);
    }
  }
  void add_leg(const char* id, int32_t ref) {
    int32_t row = legs.create_row(false);
    legs.set(row, s("id"), s(id), false, false);
    legs.set(row, s("ref"), str::str_int(ref), false, false);
  }
  void write_prompt(const std::string& name, const std::string& text = "RIFF") {
    size_t slash = name.rfind('/');
    for (size_t at = name.find('/'); at != std::string::npos && at <= slash; at = name.find('/', at + 1))
      mkdir(name.substr(0, at).c_str(), 0700);
    ASSERT_TRUE(write_file_text(name, text));
  }

  std::vector<table*> touched = {&domains, &cobjs, &legs, &users, &extensions};
  std::vector<bool> saved_persist;
  str saved_audio, saved_tones;
  temp_dir dir;
  int32_t domain = 0, cobj = 0;
};

TEST_F(media_senders, ExpandMacrosTable) {
  struct {
    const char* name;
    const char* call_id;
    const char* list;
    const char* expected;
  } cases[] = {
      {"call language", "leg-de", "$a/x.wav  $m/y.wav", "audio_de/x.wav audio_moh/y.wav"},
      {"domain language", "leg-domain", "$a/x.wav", "audio_it/x.wav"},
      {"no leg: setting", "ghost", "$a/x.wav", "audio_fr/x.wav"},
      {"empty call id", "", "$a/a.wav $a/b.wav", "audio_fr/a.wav audio_fr/b.wav"},
      {"tones of the domain", "leg-de", "$t/busy.wav", "audio_es/busy.wav"},
      {"tones without domain: en", "ghost", "$t/busy.wav", "audio_en/busy.wav"},
      {"left alone", "leg-de", "$ $x/y plain.wav space5 dtmf:12 $s/en/aGk=",
       "$ $x/y plain.wav space5 dtmf:12 $s/en/aGk="},
      {"blanks collapse", "leg-de", "  a   b ", "a b"},
      {"ends at a line break", "leg-de", "a b\r\nc", "a b"},
      {"empty", "leg-de", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(t(expand_prompt_macros(s(c.call_id), s(c.list))), c.expected);
  }
}

TEST_F(media_senders, PlayCachedAndToCalls) {
  write_prompt("audio_de/hello.wav");
  post_play_cached(s("leg-de"), s("$a/hello.wav space3"), true, false, s("2"));
  ASSERT_EQ(posted().size(), 1u);
  int32_t kind = 0;
  EXPECT_EQ(fields_of(posted()[0], kind),
            (field_list{{19, "leg-de"}, {100, "false"}, {16, "true"},
                        {99, "audio_de/hello.wav space3"}, {133, "2"}, {98, "true"}}));
  EXPECT_EQ(kind, 74);

  // An empty list goes down at once with an empty field 99 and no speed.
  posted().clear();
  post_play_cached(s("leg-de"), str(), false, true, str());
  ASSERT_EQ(posted().size(), 1u);
  EXPECT_EQ(fields_of(posted()[0], kind),
            (field_list{{19, "leg-de"}, {100, "true"}, {16, "false"}, {99, ""}, {98, "true"}}));

  // Several legs: languages from the settings.
  posted().clear();
  write_prompt("audio_fr/page.wav");
  post_play_to_calls({s("1"), s("2"), s("3")}, s("$a/page.wav"), true, false, true);
  ASSERT_EQ(posted().size(), 1u);
  EXPECT_EQ(fields_of(posted()[0], kind),
            (field_list{{19, "1"}, {19, "2"}, {19, "3"}, {100, "false"}, {16, "true"},
                        {99, "audio_fr/page.wav"}, {98, "true"}}));
}

// Missing prompts wait for the loader; a failed fetch is tried again by
// the next request, and checked names expire.
TEST_F(media_senders, PromptsReadyFetchRetryExpiry) {
  post_play_cached(s("leg-de"), s("$a/missing.wav"), false, false, str());
  EXPECT_TRUE(posted().empty());
  ASSERT_EQ(loads().size(), 1u);
  EXPECT_EQ(loads()[0].items, (std::vector<str>{s("audio_de/missing.wav")}));

  // While the fetch runs, the next request goes down at once.
  post_play_cached(s("leg-de"), s("$a/missing.wav"), false, false, str());
  EXPECT_EQ(posted().size(), 1u);
  EXPECT_EQ(loads().size(), 1u);

  // The fetch failed: the held message still goes down, and the next
  // request asks again.
  speech_request_done(loads()[0], false);
  EXPECT_EQ(posted().size(), 2u);
  post_play_cached(s("leg-de"), s("$a/missing.wav"), false, false, str());
  ASSERT_EQ(loads().size(), 2u);

  // Delivered: later requests go down at once, until the name expires.
  write_prompt("audio_de/missing.wav");
  speech_request_done(loads()[1], true);
  EXPECT_EQ(posted().size(), 3u);
  dir.remove();
  ASSERT_TRUE(dir.create("media_senders"));
  ASSERT_TRUE(dir.enter());  // the file is gone now
  post_play_cached(s("leg-de"), s("$a/missing.wav"), false, false, str());
  EXPECT_EQ(posted().size(), 4u);
  EXPECT_EQ(loads().size(), 2u);
  fake_now += checked_prompt_lifetime_ns + 1;
  post_play_cached(s("leg-de"), s("$a/missing.wav"), false, false, str());
  EXPECT_EQ(posted().size(), 4u);
  EXPECT_EQ(loads().size(), 3u);
}

TEST_F(media_senders, SynthesisedAndMusicPrompts) {
  const str text = base64_encode(s("Hello there"), 1000);
  const std::string word = "$s/en/" + t(text);
  post_play_cached(s("leg-de"), from_std(word + " $m/tune.wav plain/missing.wav $t/x.wav"), false,
                   false, str());
  ASSERT_EQ(loads().size(), 1u);
  const std::string synth = "audio_en/synth/" + t(md5_hex(s("Hello there"))) + ".wav";
  EXPECT_EQ(loads()[0].items, (std::vector<str>{from_std("text:en:" + t(text)), s("audio_moh/tune.wav")}));
  EXPECT_EQ(loads()[0].file_names, (std::vector<str>{from_std(synth), s("audio_moh/tune.wav")}));
  // An empty file counts as missing; a short $s word is skipped.
  write_prompt("audio_moh/empty.wav", "");
  post_play_cached(s("leg-de"), s("$m/empty.wav $s/en"), false, false, str());
  ASSERT_EQ(loads().size(), 2u);
  EXPECT_EQ(loads()[1].items, (std::vector<str>{s("audio_moh/empty.wav")}));
}

TEST_F(media_senders, MohSourceTable) {
  struct {
    const char* name;
    const char* source;
    const char* expected;
  } cases[] = {
      {"bare file", "file:jazz.wav", "audio_moh/jazz.wav"},
      {"call language folder", "file:$a/hold.wav", "audio_de/hold.wav"},
      {"with a folder", "file:music/jazz.wav", "music/jazz.wav"},
      {"stream", "rtp:5004:pcmu", "rtp:5004:pcmu"},
      {"wavein", "wavein", "wavein"},
      {"stop", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    posted().clear();
    post_set_mohfile(s("leg-de"), s(c.source), s("30"), 65536, 4);
    ASSERT_EQ(posted().size(), 1u);
    int32_t kind = 0;
    EXPECT_EQ(fields_of(posted()[0], kind),
              (field_list{{19, "leg-de"}, {82, c.expected}, {81, "65536"}, {80, "4"}, {165, "30"}}));
    EXPECT_EQ(kind, 69);
  }
}

TEST_F(media_senders, MuteTellsExtensionsWebClients) {
  int32_t extension = users.create_row(false);
  users.set(extension, s("type"), s("extensions"), false, false);
  int32_t queue = users.create_row(false);
  users.set(queue, s("type"), s("acds"), false, false);
  post_call_mute(s("leg-de"), true, extension);
  post_call_mute(s("leg-de"), false, queue);
  EXPECT_EQ(posted().size(), 2u);
  EXPECT_EQ(socket_events(),
            (std::vector<std::string>{std::to_string(extension) + " {\"action\":\"mute\",\"muted\":true}"}));
}

TEST_F(media_senders, ConferenceAnnouncement) {
  write_prompt("audio_de/joined.wav");
  post_conference_announcement(s("leg-de"), s("12"), s("$a/joined.wav"));
  ASSERT_EQ(posted().size(), 1u);
  int32_t kind = 0;
  EXPECT_EQ(fields_of(posted()[0], kind), (field_list{{30, "12"}, {85, "audio_de/joined.wav"}}));
  EXPECT_EQ(kind, 8);
}

// Hostile lists neither crash the expansion nor the readiness check.
TEST_F(media_senders, GarbageLists) {
  on_load_speech = nullptr;  // the stand-in: nothing can fetch
  for (int i = 0; i < 500; ++i) {
    std::string list;
    const char pieces[][8] = {"$", "$a", "$s/", "/", " ", "$m/", "$t", "\r", "x", "$s/en/", "%%", "\xff"};
    for (int n = rand() % 12; n > 0; --n) list += pieces[rand() % 12];
    expand_prompt_macros(s("leg-de"), from_std(list));
    post_play_cached(s("leg-de"), from_std(list), false, false, str());
  }
  EXPECT_EQ(posted().size(), 500u);
}

}  // namespace
