#include "pbx/spoken_times.h"

#include <string>

#include "pbx/spoken_numbers.h"
#include "system/local_time_standin.h"

namespace {

std::string to_std(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }
str to_str(const std::string& s) { return str(s.data(), static_cast<int32_t>(s.size())); }

void add_item(std::string& list, const std::string& item) {
  if (item.empty()) return;
  if (!list.empty()) list += ' ';
  list += item;
}

// The blank-separated field n (0-based) of a text; empty past the end.
std::string word(const std::string& text, int n) {
  size_t pos = 0;
  for (int i = 0;; ++i) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    const size_t end = text.find(' ', pos);
    const size_t stop = end == std::string::npos ? text.size() : end;
    if (i == n) return text.substr(pos, stop - pos);
    if (end == std::string::npos) return std::string();
    pos = stop;
  }
}

int32_t number_of(const std::string& text) { return to_str(text).to_int(); }

const std::string& month_prompt(int32_t index) {
  static const std::string months[12] = {
      "$a/bi_jan.wav", "$a/bi_feb.wav", "$a/bi_mar.wav", "$a/bi_apr.wav", "$a/bi_may.wav", "$a/bi_jun.wav",
      "$a/bi_jul.wav", "$a/bi_aug.wav", "$a/bi_sep.wav", "$a/bi_oct.wav", "$a/bi_nov.wav", "$a/bi_dec.wav"};
  return months[index >= 0 && index < 12 ? index : 0];
}

// Whole seconds of a millisecond time; moments before 1970 read as 1970.
uint32_t seconds_of(int64_t ms) { return ms <= 0 ? 0u : static_cast<uint32_t>(ms / 1000); }

}  // namespace

str say_time(const str& time, const str& lang) {
  const std::string t = to_std(time);
  const size_t colon = t.find(':');
  const int32_t h = number_of(t.substr(0, colon));
  const int32_t m = colon == std::string::npos ? 0 : number_of(t.substr(colon + 1));
  std::string out;
  if (lang.equals_cstring("en") || lang.equals_cstring("au") || lang.equals_cstring("uk")) {
    add_item(out, to_std(say_number(h == 0 ? 12 : (h <= 12 ? h : h - 12), lang)));
    if (m == 0) {
      add_item(out, "$a/bi_oclock.wav");
    } else {
      if (m < 10) add_item(out, to_std(say_number(0, lang)));
      add_item(out, to_std(say_number(m, lang)));
    }
    add_item(out, h < 12 ? "$a/bi_am.wav" : "$a/bi_pm.wav");
  } else {
    add_item(out, to_std(say_number(h, lang)));
    add_item(out, "$a/bi_oclock.wav");
    if (m > 0) add_item(out, to_std(say_number(m, lang)));
  }
  return to_str(out);
}

str say_time_of_text(const str& local_text, const str& lang) {
  return say_time(to_str(word(to_std(local_text), 3)), lang);
}

str say_date_time(int64_t moment_ms, int64_t now_ms, const str& lang, const str& zone) {
  const std::string t = to_std(local_time_text(seconds_of(moment_ms), zone));
  const std::string now = to_std(local_time_text(seconds_of(now_ms), zone));
  const std::string& month = month_prompt(number_of(word(t, 1)) - 1);
  const std::string day = "$a/bi_" + std::to_string(number_of(word(t, 2))) + "th.wav";
  const std::string time = to_std(say_time_of_text(to_str(t), lang));
  std::string out;
  if (word(t, 0) != word(now, 0)) {
    add_item(out, month);
    add_item(out, day);
    add_item(out, to_std(say_number(number_of(word(t, 0)), lang)));
    add_item(out, "space10");
    add_item(out, time);
    return to_str(out);
  }
  const std::string yesterday = to_std(local_time_text(seconds_of(now_ms - 24LL * 3600 * 1000), zone));
  if (word(t, 1) == word(now, 1) && word(t, 2) == word(now, 2)) {
    add_item(out, "$a/bi_today.wav");
  } else if (word(t, 0) == word(yesterday, 0) && word(t, 1) == word(yesterday, 1) &&
             word(t, 2) == word(yesterday, 2)) {
    add_item(out, "$a/bi_yesterday.wav");
  } else {
    add_item(out, month);
    add_item(out, day);
    add_item(out, "space10");
  }
  add_item(out, time);
  return to_str(out);
}
