#include "pbx/adrbook_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"

int32_t find_adrbook_entry(int32_t domain_id, int32_t account_id, const str& number) {
  if (number.empty()) return 0;
  const str* columns[] = {&col_adrbook_number, &col_adrbook_mobile, &col_adrbook_fax};
  if (account_id != 0)
    for (const str* column : columns)
      if (int32_t row = adrbook.find2(*column, number, col_adrbook_user, str::str_int(account_id))) return row;
  for (const str* column : columns)
    if (int32_t row = adrbook.find3(*column, number, col_adrbook_domain, str::str_int(domain_id), col_adrbook_user,
                                    str()))
      return row;
  return 0;
}
