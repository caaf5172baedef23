// Writing the settings file: one line of elements after the declaration, in
// index order, secret values as base64 of the cell cipher's IV and ciphertext.
#include "db/settings/settings_file.h"

#include "db/row_file.h"
#include "db/settings/registry.h"
#include "db/standby.h"
#include "foundation/encoding.h"
#include "foundation/escape.h"
#include "foundation/file_util.h"
#include "foundation/text_buffer.h"
#include "foundation/xml.h"

str settings_file("pbx.xml");

namespace {

// Secret values are long only in theory; the break keeps a line under 256 KiB.
constexpr int32_t base64_groups_per_line = 65536;

void append_setting(text_buffer& out, const str& name, const str& value, bool secret) {
  out.push('<');
  out.append(name);
  if (secret) {
    out.append_cstring(" encrypted=\"true\">");
    out.append(base64_encode(encrypt_cell(value), base64_groups_per_line));
  } else if (value.empty()) {
    out.append_cstring("/>");
    return;
  } else {
    out.push('>');
    xml_escape_append(value, out);
  }
  out.append_cstring("</");
  out.append(name);
  out.push('>');
}

}  // namespace

str settings_file_text() {
  text_buffer out;
  out.append(xml_declaration);
  out.append_cstring("<pbx-config>");
  for (int i = 0; i < registry_size; i++) {
    str name = get_registry_name(i);
    if (name.empty()) continue;
    append_setting(out, name, read_registry_unchecked(i), is_secret_setting(i));
  }
  out.append_cstring("</pbx-config>");
  return out.to_str();
}

bool save_registry_file() {
  // A standby mirrors the primary's file; writing its own would overwrite it.
  if (is_passive_standby()) return true;
  // Without random there is no key for the secret values yet.
  if (read_registry_unchecked(reg_random).empty()) return true;
  return write_file(settings_file_text(), settings_file);
}
