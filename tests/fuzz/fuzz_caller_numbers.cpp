// Feeds arbitrary text to what call routing reads from a caller's INVITE:
// the caller's number with its STIR/SHAKEN parameters (with a trunk setting
// read from the same bytes), the Replaces header, and the anonymous rewrite
// pattern. Whatever the bytes, nothing may crash, the caller's number keeps
// no ";" after the check of a trunk with a stir setting, and a rewritten
// number has the pattern's length.
#include <cstdint>
#include <cstdlib>

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/name_addr.h"
#include "pbx/replaces_call.h"
#include "pbx/stir_score.h"
#include "pbx/user_calls.h"

namespace {

// On the first input, not at static initialisation: the tables are globals
// of another translation unit.
void declare_tables() {
  static bool done = false;
  if (done) return;
  done = true;
  for (table* t : {&trunks, &legs, &cobjs, &domains}) t->set_persist(false);
  register_tables();
  for (table* t : {&trunks, &legs, &cobjs, &domains}) t->set_persist(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  declare_tables();
  const str text(data, static_cast<int32_t>(size));
  // First line: the trunk's stir setting; the rest: the number.
  const int32_t cut = text.find_char('\n');
  const str stir = cut < 0 ? str("{\"default\":1}") : text.left(cut);
  const str number = cut < 0 ? text : text.substr_from(cut + 1);

  trunks.set(1, col_trunks_stir, stir, false, false);
  name_addr caller(str("<sip:x@carrier>"));
  ::uri u = caller.get_uri();
  u.set_user(number);
  caller.set_uri(u);
  name_addr shown = caller;
  str score("0");
  apply_stir_score(1, 1, score, caller, shown);
  // Without a stir setting the number keeps its parameters.
  if (!stir.empty() && caller.get_uri().user_or_number().contains_char(';')) abort();

  route_replacing_call(1, 1, 0, 0, str("5"), text);

  if (anonymous_number(text, 12345).length() != text.length()) abort();
  return 0;
}
