// The fields of a new incoming call that come from its request alone.
#include <vector>

#include "foundation/name_addr.h"
#include "foundation/text_constants.h"
#include "server/call_port/incoming_requests.h"
#include "server/sip/sip_message.h"

namespace {

const str blanks_and_line_ends(" \t\r\n");

// Every piece between separators, empty ones included.
std::vector<str> split_at(const str& text, char separator) {
  std::vector<str> out;
  int32_t from = 0;
  while (true) {
    int32_t at = text.substr_from(from).find_char(separator);
    if (at < 0) break;
    out.push_back(text.substr(from, at));
    from += at + 1;
  }
  out.push_back(text.substr_from(from));
  return out;
}

// A parameter counts only when it is a decimal number equal to 0; any other
// value, a non-zero number or a missing parameter says nothing.
bool zero_parameter(name_addr& entry, const char* name) {
  str value = entry.get_parameter(str(name)).trim_set(blanks_and_line_ends);
  return !value.empty() && value.is_number() && value.to_int64() == 0;
}

bool alert_info_asks(name_addr& entry) {
  if (entry.get_parameter(str("info")).trim_set(blanks_and_line_ends).to_lower().equals_cstring("alert-autoanswer") &&
      zero_parameter(entry, "delay"))
    return true;
  return zero_parameter(entry, "auto-answer") || zero_parameter(entry, "answer-after");
}

bool call_info_asks(name_addr& entry) {
  return zero_parameter(entry, "auto-answer") || zero_parameter(entry, "answer-after");
}

// Every comma-separated entry of every line of the header, in order.
template <typename Test>
bool any_entry(const sip_message& request, const str& header, Test test) {
  for (const str& line : request.get_header_list(header, str(), false, ','))
    for (const str& part : split_at(line, ',')) {
      str text = part.trim_set(blanks_and_line_ends);
      if (text.empty()) continue;
      name_addr entry(text);
      if (test(entry)) return true;
    }
  return false;
}

}  // namespace

str called_address(const sip_message& request) {
  str called = request.get_header(str("P-Called-Party-ID"), str());
  if (called.empty()) return const_cast<sip_message&>(request).request_uri.to_string();
  return name_addr(called).get_uri().to_string();
}

bool privacy_requested(const sip_message& request) {
  // RFC 3323 separates the values by ";"; phones also write blanks.
  for (const str& word : split_at(request.get_header(header_privacy, str()), ' '))
    for (const str& value : split_at(word, ';'))
      if (value.trim_set(blanks_and_line_ends).equals_cstring("id")) return true;
  return false;
}

str auto_answer_word(const sip_message& request) {
  static const str yes("true");
  if (any_entry(request, header_alert_info, alert_info_asks)) return yes;
  if (any_entry(request, header_call_info, call_info_asks)) return yes;
  str mode = request.get_header(header_answer_mode, str()).field(0, ';').trim_set(blanks_and_line_ends).to_lower();
  return mode.equals_cstring("auto") ? yes : str();
}
