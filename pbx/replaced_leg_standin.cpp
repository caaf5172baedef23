#include "pbx/replaced_leg_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/name_addr.h"
#include "pbx/call_object.h"

namespace {

str tag_of(const str& header) {
  if (header.empty()) return str();
  name_addr a(header);
  return a.tag();
}

// An inbound leg's From is the remote side; a leg the system placed has our
// tag in its From.
bool tags_match(int32_t leg, const str& to_tag, const str& from_tag) {
  const bool inbound = legs.get(leg, col_legs_inbound) == str("true");
  const str from = tag_of(legs.get(leg, col_legs_from)), to = tag_of(legs.get(leg, col_legs_to));
  const str& local = inbound ? to : from;
  const str& remote = inbound ? from : to;
  return (local.empty() || local == to_tag) && (remote.empty() || remote == from_tag);
}

}  // namespace

int32_t find_replaced_leg(int32_t domain, const str& call_id, const str& to_tag, const str& from_tag) {
  if (domain <= 0 || call_id.empty() || to_tag.empty() || from_tag.empty()) return 0;
  for (int32_t leg : legs.select(col_legs_cid, call_id))
    if (cobj_domain(legs.get(leg, col_legs_ref).to_int()) == domain)
      return tags_match(leg, to_tag, from_tag) ? leg : 0;
  for (int32_t cobj : cobjs.select(col_cobjs_id, call_id)) {
    if (cobj_domain(cobj) != domain) continue;
    for (int32_t leg : legs.select(col_legs_ref, str::str_int(cobj)))
      if (legs.get(leg, col_legs_inbound) != str("true")) return tags_match(leg, to_tag, from_tag) ? leg : 0;
  }
  return 0;
}
