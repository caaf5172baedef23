#include "server/call_port/transfer_info.h"

namespace {

const str blanks_and_line_ends(" \t\r\n");
constexpr int8_t other_key = 16;

bool all_digits(const str& text) {
  for (int32_t i = 0; i < text.length(); ++i)
    if (text.at(i) < '0' || text.at(i) > '9') return false;
  return !text.empty();
}

}  // namespace

int8_t dtmf_signal_code(const str& value) {
  if (value.length() == 1) {
    char c = static_cast<char>(value.at(0));
    if (c == '*') return 10;
    if (c == '#') return 11;
    if (c >= 'A' && c <= 'D') return static_cast<int8_t>(12 + (c - 'A'));
  }
  // Numbers beyond the key codes would not fit the signed byte the relay
  // passes on; they are keys of no known kind.
  if (all_digits(value)) {
    int32_t number = value.length() > 2 ? other_key : value.to_int();
    return number <= other_key ? static_cast<int8_t>(number) : other_key;
  }
  return other_key;
}

std::vector<int8_t> dtmf_relay_codes(const str& body) {
  std::vector<int8_t> codes;
  int32_t from = 0;
  while (from < body.length()) {
    int32_t end = body.substr_from(from).find_char('\n');
    str line = end < 0 ? body.substr_from(from) : body.substr(from, end);
    from = end < 0 ? body.length() : from + end + 1;
    int32_t equals = line.find_char('=');
    if (equals < 0 || !line.left(equals).equals_cstring("Signal")) continue;
    str value = line.substr_from(equals + 1);
    int32_t next = value.find_char('=');
    if (next >= 0) value = value.left(next);
    codes.push_back(dtmf_signal_code(value.trim_set(blanks_and_line_ends)));
  }
  return codes;
}
