#include "pbx/cobj_assign_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"

void cobj_assign_user(int32_t cobj, int32_t user, const str& kind, int32_t) {
  cobjs.set(cobj, col_cobjs_iu, str::str_int(user), false, false);
  cobjs.set(cobj, col_cobjs_type, kind, true, true);
}
