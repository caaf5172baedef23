// Feeds arbitrary bytes to every XML reading function: parsing an element
// either way, attribute and child lookups, and the two framing functions,
// which must consume their buffer in a bounded number of calls.
#include <cstdint>
#include <cstdlib>

#include "foundation/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  str text(data, static_cast<int32_t>(size));
  for (bool skip : {false, true}) {
    xml_node n(text, skip);
    n.attribute("a");
    n.attribute("id");
    str a, b;
    n.child_text("a", a, "b", b);
    n.child_raw("c", a);
    n.text();
    n.to_xml(true);
    xml_node w(true);
    w.set_name("w");
    w.add_attribute("v", text);
    w.add_child(n);
    w.add_text(text);
    w.to_xml(false);
  }
  str rest = text;
  size_t calls = 0;
  while (!rest.empty()) {
    if (++calls > size + 1) abort();
    xml_take_element(rest);
  }
  rest = text;
  calls = 0;
  while (!rest.empty()) {
    if (++calls > size + 1) abort();
    xml_take_named_element(rest);
  }
  xml_unescape(text);
  xml_unquote(text);
  xml_quote(text);
  return 0;
}
