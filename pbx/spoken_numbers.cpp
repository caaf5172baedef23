#include "pbx/spoken_numbers.h"

#include <string>

#include "bus/setting_numbers.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "pbx/call_object.h"
#include "provisioning/phone_display_standin.h"

namespace {

bool is_speakable_char(char c) {
  return (c >= '0' && c <= '9') || c == '*' || c == '#' || c == '+' || c == '-' || c == '.';
}

void add_item(std::string& list, const std::string& item) {
  if (item.empty()) return;
  if (!list.empty()) list += ' ';
  list += item;
}

std::string bi(int64_t n) { return "$a/bi_" + std::to_string(n) + ".wav"; }

// Numbers from 0 to 999999 (n is never negative here).
std::string number_words(int64_t n, bool german) {
  if (n <= 23) return bi(n);
  if (n <= 99) {
    const int64_t u = n % 10;
    const int64_t t = n - u;
    if (german) {
      std::string out;
      if (u == 1) out = "$a/bi_1n.wav $a/mb_and.wav ";
      else if (u > 1) out = bi(u) + " $a/mb_and.wav ";
      return out + bi(t);
    }
    return u > 0 ? bi(t) + " " + bi(u) : bi(t);
  }
  std::string out;
  int64_t rest = 0;
  if (n <= 999) {
    const int64_t h = n / 100;
    out = h == 1 ? "$a/bi_100.wav" : bi(h) + " $a/bi_100.wav";
    rest = n - 100 * h;
  } else if (n >= 2000 && n <= 2098) {
    out = "$a/bi_2000.wav";
    rest = n - 2000;
  } else if (n <= 999999) {
    const int64_t k = n / 1000;
    out = number_words(k, german) + " $a/bi_1000.wav";
    rest = n - 1000 * k;
  } else {
    return std::string();
  }
  if (rest > 0) out += " " + number_words(rest, german);
  return out;
}

std::string to_std(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }
str to_str(const std::string& s) { return str(s.data(), static_cast<int32_t>(s.size())); }

// A whole number of decimal digits (at most nine, so it fits); false for
// anything else.
bool plain_integer(const std::string& text, int32_t& value) {
  if (text.empty() || text.size() > 9) return false;
  int32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

// The leading integer of a text as the number readers of the system take it
// (digits after an optional sign; nothing gives 0).
int32_t leading_integer(const std::string& text) { return to_str(text).to_int(); }

}  // namespace

str get_audio_language(int32_t cobj) {
  str lang;
  if (cobj != 0) {
    lang = cobjs.get(cobj, col_cobjs_lang);
    if (lang.empty()) lang = domains.get(cobj_domain(cobj), col_domains_lang_audio);
  }
  if (lang.empty()) lang = ctrl_read_registry(reg_language_audio);
  if (lang.empty()) lang = str("en");
  return lang;
}

bool is_speakable_number(const str& text) {
  if (text.empty()) return false;
  for (int32_t i = 0; i < text.length(); ++i)
    if (!is_speakable_char(static_cast<char>(text.at(i)))) return false;
  return true;
}

str say_digits(const str& text, const str& lang) {
  const std::string folder = lang.empty() ? std::string("$a") : "audio_" + to_std(lang);
  std::string list;
  for (int32_t i = 0; i < text.length(); ++i) {
    const char c = static_cast<char>(text.at(i));
    const char* name = nullptr;
    switch (c) {
      case '*': name = "star"; break;
      case '#': name = "pound"; break;
      case '+': name = "plus"; break;
      case '-': name = "minus"; break;
      case '.': name = "dot"; break;
      default: break;
    }
    if (name != nullptr) add_item(list, folder + "/bi_" + name + ".wav");
    else if (c >= '0' && c <= '9') add_item(list, folder + "/bi_" + c + ".wav");
  }
  return to_str(list);
}

str say_digits_default(const str& text) { return say_digits(text, str()); }

str say_number(int32_t n, const str& lang) {
  const bool german = lang.equals_cstring("de");
  // Widened, so the most negative value has a positive counterpart (which
  // is too large to speak: the minus alone).
  const int64_t v = n;
  if (v < 0) {
    std::string out = "$a/bi_minus.wav";
    add_item(out, number_words(-v, german));
    return to_str(out);
  }
  return to_str(number_words(v, german));
}

str say_decimal(const str& text, const str& lang) {
  const std::string s = to_std(text);
  const size_t dot = s.find('.');
  const std::string whole = dot == std::string::npos ? s : s.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? std::string() : s.substr(dot + 1);
  std::string out = to_std(say_number(leading_integer(whole), lang));
  if (!fraction.empty()) {
    add_item(out, to_std(say_digits_default(str("."))));
    add_item(out, to_std(say_number(leading_integer(fraction), lang)));
  }
  return to_str(out);
}

str say_phone_number(int32_t cobj, int32_t domain, const str& number) {
  const bool french = get_audio_language(cobj).equals_cstring("fr");
  const std::string shown = to_std(pretty_phone_number(domain, domain_global_number(domain, number)));
  std::string list;
  size_t start = 0;
  bool first_group = true;
  while (start <= shown.size()) {
    size_t end = shown.find('-', start);
    if (end == std::string::npos) end = shown.size();
    const std::string group = shown.substr(start, end - start);
    if (!first_group) add_item(list, "space5");
    first_group = false;
    int32_t value = 0;
    if (french && group.size() == 2 && plain_integer(group, value) && std::to_string(value) == group) {
      add_item(list, to_std(say_number(value, str("fr"))));
    } else {
      const size_t n = group.size();
      size_t pos = 0;
      bool first_chunk = true;
      while (pos < n) {
        size_t len = 3;
        if (n % 4 == 0) len = 4;
        else if (n % 3 == 1 && n - pos == 4) len = 4;
        if (len > n - pos) len = n - pos;
        if (!first_chunk) add_item(list, "space5");
        first_chunk = false;
        add_item(list, to_std(say_digits_default(to_str(group.substr(pos, len)))));
        pos += len;
      }
    }
    start = end + 1;
  }
  return to_str(list);
}

str say_press_digit(int32_t d) {
  if (d < 0 || d > 9) return str();
  return to_str("$a/bi_press_" + std::to_string(d) + ".wav");
}

str say_press_key(const str& key, const str& lang) {
  std::string k = to_std(key);
  if (k == "#") k = "pound";
  else if (k == "*") k = "star";
  if (!lang.empty()) return to_str("audio_" + to_std(lang) + "/bi_press_" + k + ".wav");
  return to_str("$a/bi_press_" + k + ".wav");
}
