#include <gtest/gtest.h>

#include <string>

#include "bus/setting_numbers.h"
#include "pbx/spoken_numbers.h"
#include "pbx/spoken_times.h"
#include "system/time_zone_standin.h"
#include "tests/pbx/call_fixture.h"

namespace {

using namespace call_test;

std::string s(const str& v) { return std::string(v.data(), static_cast<size_t>(v.length())); }

TEST(spoken_numbers, NumbersByLanguage) {
  struct number_case {
    int32_t n;
    const char* lang;
    const char* expected;
  };
  const number_case cases[] = {
      {0, "en", "$a/bi_0.wav"},
      {21, "en", "$a/bi_21.wav"},
      {21, "de", "$a/bi_21.wav"},
      {23, "de", "$a/bi_23.wav"},
      {45, "en", "$a/bi_40.wav $a/bi_5.wav"},
      {45, "de", "$a/bi_5.wav $a/mb_and.wav $a/bi_40.wav"},
      {31, "de", "$a/bi_1n.wav $a/mb_and.wav $a/bi_30.wav"},
      {30, "de", "$a/bi_30.wav"},
      {30, "en", "$a/bi_30.wav"},
      {100, "en", "$a/bi_100.wav"},
      {250, "en", "$a/bi_2.wav $a/bi_100.wav $a/bi_50.wav"},
      {1000, "en", "$a/bi_1.wav $a/bi_1000.wav"},
      {2005, "en", "$a/bi_2000.wav $a/bi_5.wav"},
      {2000, "en", "$a/bi_2000.wav"},
      {2098, "en", "$a/bi_2000.wav $a/bi_90.wav $a/bi_8.wav"},
      {2099, "en", "$a/bi_2.wav $a/bi_1000.wav $a/bi_90.wav $a/bi_9.wav"},
      {1999, "en", "$a/bi_1.wav $a/bi_1000.wav $a/bi_9.wav $a/bi_100.wav $a/bi_90.wav $a/bi_9.wav"},
      {999999, "en",
       "$a/bi_9.wav $a/bi_100.wav $a/bi_90.wav $a/bi_9.wav $a/bi_1000.wav $a/bi_9.wav $a/bi_100.wav $a/bi_90.wav "
       "$a/bi_9.wav"},
      {1000000, "en", ""},
      {-3, "en", "$a/bi_minus.wav $a/bi_3.wav"},
      {-45, "de", "$a/bi_minus.wav $a/bi_5.wav $a/mb_and.wav $a/bi_40.wav"},
      // The most negative value has no positive counterpart: the minus alone,
      // and the call ends.
      {INT32_MIN, "en", "$a/bi_minus.wav"},
  };
  for (const number_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " " + c.lang);
    EXPECT_EQ(s(say_number(c.n, str(c.lang))), c.expected);
  }
}

TEST(spoken_numbers, DigitsKeysAndDecimals) {
  struct text_case {
    const char* name;
    str result;
    const char* expected;
  };
  const text_case cases[] = {
      {"digits in a language", say_digits(str("1*#"), str("de")),
       "audio_de/bi_1.wav audio_de/bi_star.wav audio_de/bi_pound.wav"},
      {"letters and blanks skipped", say_digits(str("a 9+-.x"), str("")),
       "$a/bi_9.wav $a/bi_plus.wav $a/bi_minus.wav $a/bi_dot.wav"},
      {"empty text", say_digits(str(""), str("en")), ""},
      {"default folder", say_digits_default(str("07")), "$a/bi_0.wav $a/bi_7.wav"},
      {"decimal", say_decimal(str("12.50"), str("en")), "$a/bi_12.wav $a/bi_dot.wav $a/bi_50.wav"},
      {"fraction 05 is five", say_decimal(str("3.05"), str("en")), "$a/bi_3.wav $a/bi_dot.wav $a/bi_5.wav"},
      {"no fraction", say_decimal(str("7"), str("en")), "$a/bi_7.wav"},
      {"empty fraction", say_decimal(str("7."), str("en")), "$a/bi_7.wav"},
      {"press pound", say_press_key(str("#"), str("")), "$a/bi_press_pound.wav"},
      {"press star in a language", say_press_key(str("*"), str("fr")), "audio_fr/bi_press_star.wav"},
      {"press other key", say_press_key(str("a"), str("")), "$a/bi_press_a.wav"},
      {"press digit", say_press_digit(7), "$a/bi_press_7.wav"},
      {"press 10", say_press_digit(10), ""},
      {"press -1", say_press_digit(-1), ""},
  };
  for (const text_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(s(c.result), c.expected);
  }
  EXPECT_TRUE(is_speakable_number(str("+49-711.5*#")));
  EXPECT_FALSE(is_speakable_number(str("")));
  EXPECT_FALSE(is_speakable_number(str("12 34")));
  EXPECT_FALSE(is_speakable_number(str("12a")));
}

class spoken_language : public call_world {};

TEST_F(spoken_language, CallThenDomainThenSettingThenEnglish) {
  scoped_setting setting(reg_language_audio, "");
  EXPECT_EQ(s(get_audio_language(0)), "en");
  const int32_t d = row(domains, {{&col_domains_lang_audio, "de"}});
  const int32_t bare = row(domains, {});
  const int32_t own = call(d, "a", "b", "c1@x");
  cobjs.set(own, col_cobjs_lang, str("fr"), true, true);
  const int32_t by_domain = call(d, "a", "b", "c2@x");
  const int32_t by_setting = call(bare, "a", "b", "c3@x");
  EXPECT_EQ(s(get_audio_language(own)), "fr");
  EXPECT_EQ(s(get_audio_language(by_domain)), "de");
  EXPECT_EQ(s(get_audio_language(by_setting)), "en");
  scoped_setting nl(reg_language_audio, "nl");
  EXPECT_EQ(s(get_audio_language(0)), "nl");
  EXPECT_EQ(s(get_audio_language(by_setting)), "nl");
  EXPECT_EQ(s(get_audio_language(by_domain)), "de");
}

TEST_F(spoken_language, PhoneNumbersInGroupsAndChunks) {
  scoped_setting setting(reg_language_audio, "en");
  const int32_t d = row(domains, {});
  const int32_t fr = row(domains, {{&col_domains_lang_audio, "fr"}});
  const int32_t french_call = call(fr, "a", "b", "f@x");
  struct phone_case {
    const char* name;
    int32_t cobj;
    const char* number;
    const char* expected;
  };
  const phone_case cases[] = {
      {"7 digits: 3 and 4", 0, "5551234",
       "$a/bi_5.wav $a/bi_5.wav $a/bi_5.wav space5 $a/bi_1.wav $a/bi_2.wav $a/bi_3.wav $a/bi_4.wav"},
      {"8 digits: 4 and 4", 0, "12345678",
       "$a/bi_1.wav $a/bi_2.wav $a/bi_3.wav $a/bi_4.wav space5 $a/bi_5.wav $a/bi_6.wav $a/bi_7.wav $a/bi_8.wav"},
      {"5 digits: 3 and 2", 0, "12345",
       "$a/bi_1.wav $a/bi_2.wav $a/bi_3.wav space5 $a/bi_4.wav $a/bi_5.wav"},
      {"10 digits: 3, 3 and 4", 0, "1234567890",
       "$a/bi_1.wav $a/bi_2.wav $a/bi_3.wav space5 $a/bi_4.wav $a/bi_5.wav $a/bi_6.wav space5 $a/bi_7.wav "
       "$a/bi_8.wav $a/bi_9.wav $a/bi_0.wav"},
      {"groups parted by pauses", 0, "12-345",
       "$a/bi_1.wav $a/bi_2.wav space5 $a/bi_3.wav $a/bi_4.wav $a/bi_5.wav"},
      {"French pairs as numbers", french_call, "01-45-67",
       "$a/bi_0.wav $a/bi_1.wav space5 $a/bi_40.wav $a/bi_5.wav space5 $a/bi_60.wav $a/bi_7.wav"},
  };
  for (const phone_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(s(say_phone_number(c.cobj, c.cobj == 0 ? d : fr, str(c.number))), c.expected);
  }
}

TEST(spoken_times, TimesOfDay) {
  struct time_case {
    const char* time;
    const char* lang;
    const char* expected;
  };
  const time_case cases[] = {
      {"00:00", "en", "$a/bi_12.wav $a/bi_oclock.wav $a/bi_am.wav"},
      {"12:00", "en", "$a/bi_12.wav $a/bi_oclock.wav $a/bi_pm.wav"},
      {"14:05", "en", "$a/bi_2.wav $a/bi_0.wav $a/bi_5.wav $a/bi_pm.wav"},
      {"11:45:30", "uk", "$a/bi_11.wav $a/bi_40.wav $a/bi_5.wav $a/bi_am.wav"},
      {"23:10", "au", "$a/bi_11.wav $a/bi_10.wav $a/bi_pm.wav"},
      {"14:30", "de", "$a/bi_14.wav $a/bi_oclock.wav $a/bi_30.wav"},
      {"07:00", "de", "$a/bi_7.wav $a/bi_oclock.wav"},
      {"07:21", "fr", "$a/bi_7.wav $a/bi_oclock.wav $a/bi_21.wav"},
  };
  for (const time_case& c : cases) {
    SCOPED_TRACE(std::string(c.time) + " " + c.lang);
    EXPECT_EQ(s(say_time(str(c.time), str(c.lang))), c.expected);
  }
  EXPECT_EQ(s(say_time_of_text(str("2024 03 05 14:05:00 2"), str("de"))), "$a/bi_14.wav $a/bi_oclock.wav $a/bi_5.wav");
}

TEST(spoken_times, MomentsRelativeToToday) {
  const str gmt("GMT");
  auto ms = [&](int y, int mo, int d, int h, int mi) {
    return static_cast<int64_t>(get_time(gmt, y, mo, d, h, mi, 0)) * 1000;
  };
  struct moment_case {
    const char* name;
    int64_t moment;
    int64_t now;
    const char* expected;
  };
  const moment_case cases[] = {
      {"five minutes ago", ms(2024, 3, 5, 14, 0), ms(2024, 3, 5, 14, 5),
       "$a/bi_today.wav $a/bi_2.wav $a/bi_oclock.wav $a/bi_pm.wav"},
      {"previous calendar day", ms(2024, 3, 4, 23, 30), ms(2024, 3, 5, 0, 10),
       "$a/bi_yesterday.wav $a/bi_11.wav $a/bi_30.wav $a/bi_pm.wav"},
      {"earlier this year, day 05", ms(2024, 1, 5, 9, 0), ms(2024, 3, 5, 14, 5),
       "$a/bi_jan.wav $a/bi_5th.wav space10 $a/bi_9.wav $a/bi_oclock.wav $a/bi_am.wav"},
      {"31 December seen on 1 January", ms(2023, 12, 31, 18, 0), ms(2024, 1, 1, 8, 0),
       "$a/bi_dec.wav $a/bi_31th.wav $a/bi_2000.wav $a/bi_23.wav space10 $a/bi_6.wav "
       "$a/bi_oclock.wav $a/bi_pm.wav"},
  };
  for (const moment_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(s(say_date_time(c.moment, c.now, str("en"), gmt)), c.expected);
  }
  EXPECT_EQ(s(say_date_time(ms(2024, 3, 5, 14, 0), ms(2024, 3, 5, 14, 5), str("de"), gmt)),
            "$a/bi_today.wav $a/bi_14.wav $a/bi_oclock.wav");
}

}  // namespace
