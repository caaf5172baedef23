// The audio-language scan over real directories, and the prompt lookups it
// feeds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "db/settings/audio_languages.h"
#include "db/settings/prompt_files.h"
#include "db/settings/registry.h"
#include "tests/support/test_util.h"

namespace {

class AudioLanguages : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_tones = read_registry_unchecked(reg_languages_tones);
    saved_audio = read_registry_unchecked(reg_languages_audio);
    set_registry_value(reg_languages_tones, str("en"));
    set_registry_value(reg_languages_audio, str("en"));
    clear_prompt_files();
    ASSERT_TRUE(dir.create("audio_langs_"));
    ASSERT_TRUE(dir.enter());
  }
  void TearDown() override {
    dir.remove();
    clear_prompt_files();
    set_registry_value(reg_languages_tones, saved_tones);
    set_registry_value(reg_languages_audio, saved_audio);
  }
  void language(const std::string& name, const char* ringback, const char* bi_1) {
    ASSERT_EQ(mkdir(dir.file(name).c_str(), 0700), 0);
    if (ringback) dir.write(name + "/ringback.wav", ringback);
    if (bi_1) dir.write(name + "/bi_1.wav", bi_1);
  }
  std::set<std::string> words(int index) {
    std::set<std::string> out;
    std::string text = to_std(read_registry_unchecked(index));
    size_t at = 0;
    while (at <= text.size()) {
      size_t end = text.find(' ', at);
      if (end == std::string::npos) end = text.size();
      out.insert(text.substr(at, end - at));
      at = end + 1;
    }
    return out;
  }

  temp_dir dir;
  str saved_tones, saved_audio;
};

TEST_F(AudioLanguages, DirectoriesMakeToneAndPromptLanguages) {
  language("audio_en", "r", "b");
  language("audio_de", "r", "b");
  language("audio_moh", "r", "b");
  language("audio_upload", "r", "b");
  language("audio_fr", nullptr, "b");
  language("audio_nl", "r", "");  // empty bi_1.wav: tones only
  language("Audio_es", "r", "b");
  dir.write("audio_it", "a file, not a directory");
  ASSERT_EQ(symlink(dir.file("audio_de").c_str(), dir.file("audio_at").c_str()), 0);
  dir.write("audio_en/aa_sales.wav", "x");
  dir.write("audio_en/aa_bar.wav", "");
  dir.write("audio_fr/mb_saved2.wav", "x");
  dir.write("audio_moh/aa_sales.wav", "x");
  dir.write("audio_nl/aa_sales.wav", "x");

  scan_audio_languages();
  EXPECT_EQ(words(reg_languages_tones), (std::set<std::string>{"en", "de", "nl", "at"}));
  EXPECT_EQ(words(reg_languages_audio), (std::set<std::string>{"en", "de", "fr", "at"}));
  std::string tones = to_std(read_registry_unchecked(reg_languages_tones));
  EXPECT_EQ(tones.find("  "), std::string::npos);
  EXPECT_NE(tones.back(), ' ');

  EXPECT_TRUE(prompt_available(str("$a/aa_sales.wav"), str("en")));
  EXPECT_TRUE(prompt_available(str("aa_sales"), str("en")));
  EXPECT_FALSE(prompt_available(str("aa_sales.wav"), str("en"))) << "a bare name keeps its extension";
  EXPECT_FALSE(prompt_available(str("aa_bar"), str("en"))) << "empty file";
  EXPECT_TRUE(prompt_available(str("x/mb_saved2/y.wav"), str("fr")));
  EXPECT_FALSE(prompt_available(str("aa_sales"), str("moh")));
  EXPECT_FALSE(prompt_available(str("aa_sales"), str("nl"))) << "no prompt language";
  EXPECT_FALSE(prompt_available(str("aa_support"), str("en")));
  EXPECT_FALSE(prompt_available(str("bi_1"), str("en"))) << "not an optional prompt";

  // Known prompts are kept when the file goes or empties; new ones wait for
  // the next scan.
  ASSERT_EQ(unlink(dir.file("audio_en/aa_sales.wav").c_str()), 0);
  dir.write("audio_en/aa_bar.wav", "now filled");
  EXPECT_TRUE(prompt_available(str("aa_sales"), str("en")));
  EXPECT_FALSE(prompt_available(str("aa_bar"), str("en")));
  scan_audio_languages();
  EXPECT_TRUE(prompt_available(str("aa_sales"), str("en")));
  EXPECT_TRUE(prompt_available(str("aa_bar"), str("en")));
}

TEST_F(AudioLanguages, NoDirectoryKeepsTheLoadedLists) {
  set_registry_value(reg_languages_tones, str("de fr"));
  set_registry_value(reg_languages_audio, str("it"));
  language("audio_xx", nullptr, nullptr);
  scan_audio_languages();
  EXPECT_EQ(to_std(read_registry_unchecked(reg_languages_tones)), "de fr");
  EXPECT_EQ(to_std(read_registry_unchecked(reg_languages_audio)), "it");
  language("audio_pt", "r", nullptr);
  scan_audio_languages();
  EXPECT_EQ(to_std(read_registry_unchecked(reg_languages_tones)), "pt");
  EXPECT_EQ(to_std(read_registry_unchecked(reg_languages_audio)), "it");
}

}  // namespace
