#include "foundation/log_copy_standin.h"

#include "foundation/encoding.h"
#include "foundation/text_buffer.h"

namespace {

bool is_length_header(const str& line) {
  const int32_t colon = line.find_char(':');
  if (colon < 0) return false;
  str name = line.left(colon).trim_set(white_space);
  return name.equals_nocase_cstring("Content-Length") || name.equals_nocase_cstring("l");
}

}  // namespace

str log_copy_for_tls(bool over_tls, const str& text) {
  static const str notify("NOTIFY ");
  static const str event_refer("Event: refer");
  if (!over_tls || text.left(notify.length()) != notify || text.substr_from(1).find(event_refer) < 0) return text;
  const int32_t end = header_block_end(text);
  str head = end > 0 ? text.left(end) : text;
  text_buffer out;
  for (const str& piece : split_str(head, '\n')) {
    str line = piece.trim_right_set(str("\r"));
    if (line.empty()) continue;
    if (is_length_header(line)) {
      out.append(line.left(line.find_char(':') + 1));
      out.append_cstring(" 16");
    } else {
      out.append(line);
    }
    out.append_cstring("\r\n");
  }
  out.append_cstring("\r\nSIP/2.0 200 Ok\r\n");
  return out.to_str();
}
