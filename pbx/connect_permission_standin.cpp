#include "pbx/connect_permission_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/call_object.h"

bool may_connect_to_leg(int32_t leg, int32_t target) {
  const int32_t own = legs.get(leg, col_legs_ref).to_int();
  const int32_t other = legs.get(target, col_legs_ref).to_int();
  if (!cobj_exists(own) || !cobj_exists(other)) return false;
  return cobj_domain(own) == cobj_domain(other);
}
