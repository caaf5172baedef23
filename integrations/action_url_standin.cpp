#include "integrations/action_url_standin.h"

#include "foundation/escape.h"
#include "foundation/json.h"
#include "foundation/url_encode.h"

void (*action_url_observer)(const action_url_request& request) = nullptr;

namespace {

str as_is(const str& text) { return text; }

str trim_name(const str& text) { return text.trim_set(str(" \t\r\n")); }

}  // namespace

str expand_action_placeholders(const str& text, const action_variables& variables, str (*encode)(const str&)) {
  str out;
  int32_t i = 0;
  const int32_t n = text.length();
  while (i < n) {
    const char c = static_cast<char>(text.at(i));
    if (c != '{') {
      out.append_char(c);
      ++i;
      continue;
    }
    int32_t close = i + 1;
    while (close < n && text.at(close) != '}' && text.at(close) != '{') ++close;
    if (close >= n || text.at(close) == '{') {
      out.append_char(c);
      ++i;
      continue;
    }
    const str inner = text.substr(i + 1, close - i - 1);
    const int32_t slash = inner.find_char('/');
    const str name = trim_name(slash >= 0 ? inner.left(slash) : inner);
    const auto found = variables.find(name);
    if (found == variables.end()) {
      out += text.substr(i, close - i + 1);
    } else if (!found->second.empty()) {
      out += encode(found->second);
    } else if (slash >= 0) {
      out += inner.substr_from(slash + 1);
    }
    i = close + 1;
  }
  return out;
}

void send_action_url(int32_t domain, const str& description, const action_variables& variables) {
  if (description.empty()) return;
  const json_value parsed(description);
  const str url = parsed.get_string(str("url"));
  if (url.empty()) return;
  const str encoding = parsed.get_string(str("encoding")).to_lower();
  str (*body_encode)(const str&) = as_is;
  if (encoding.equals_cstring("json")) body_encode = json_escape;
  if (encoding.equals_cstring("xml")) body_encode = xml_escape;
  if (encoding.equals_cstring("url")) body_encode = url_encode;
  str method = parsed.get_string(str("method")).to_upper();
  if (method.empty()) method = str("POST");
  action_url_request request{domain, method, expand_action_placeholders(url, variables, url_encode),
                             expand_action_placeholders(parsed.get_string(str("body")), variables, body_encode)};
  if (action_url_observer) action_url_observer(request);
}
