#include "db/accounts/wipe_list.h"

#include "bus/post_media.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"

namespace {

void delete_listed_file(int32_t row) {
  post_delete_file(wipers.get(row, col_wipers_domain).to_int(), wipers.get(row, col_wipers_name),
                   false);
}

}  // namespace

void add_wipe_file(int32_t domain, const str& context, const str& name) {
  const int32_t existing = wipers.find(col_wipers_name, name);
  if (existing != 0) {
    wipers.set(existing, col_wipers_context, context, true, true);
    return;
  }
  const int32_t row = wipers.create_row(false);
  if (row == 0) return;
  wipers.set(row, col_wipers_domain, str::str_int(domain), false, true);
  wipers.set(row, col_wipers_name, name, false, true);
  wipers.set(row, col_wipers_context, context, true, true);
}

void wipe_context_files(const str& context) {
  const resultset rows = wipers.select(col_wipers_context, context);
  for (int32_t row : rows) {
    delete_listed_file(row);
    wipers.delete_row(row);
  }
}

void wipe_pending_files() {
  const resultset rows = wipers.all_rows();
  for (int32_t row : rows) {
    if (!wipers.get(row, col_wipers_context).equals_cstring("record")) delete_listed_file(row);
  }
  for (int32_t row : rows) wipers.delete_row(row);
}
