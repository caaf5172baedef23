#include "pbx/area_codes.h"

#include "foundation/encoding.h"
#include "foundation/log.h"
#include "foundation/xml.h"

std::map<str, std::set<str>> areacodes;
std::map<str, str> areadescr;

namespace {

const str blank_set(" \t\r\n");

void add_area(const xml_node& area) {
  const str name = area.attribute(str("name")).to_lower();
  const str description = area.attribute(str("description"));
  if (name.empty() || description.empty()) {
    if (should_log(log_cat_app, 1))
      log_add_message_global(log_cat_app, 1, 0, str::format("Unrecognized area code %s", fmt_str(name)), empty_str);
    return;
  }
  std::set<str>& prefixes = areacodes[name];
  // Only blanks separate prefixes; a line break next to one is trimmed off.
  for (const str& piece : split_str(area.text(), ' ')) {
    const str prefix = piece.trim_set(blank_set);
    if (!prefix.empty()) prefixes.insert(prefix);
  }
  areadescr[name] = description;
}

}  // namespace

void load_area_codes(const str& text) {
  const xml_node root(text, true);
  if (!root.name().equals_cstring("codes")) return;
  str rest = root.raw_content();
  while (!rest.empty()) {
    const xml_node child(xml_take_element(rest), true);
    if (child.name().equals_cstring("area")) add_area(child);
  }
}

const std::map<str, str>& area_code_descriptions() { return areadescr; }
