#include "db/accounts/adrbook_json.h"

#include <map>
#include <vector>

#include "db/schema/tables.h"
#include "foundation/str_util.h"

namespace {

// The cells one listing reads, resolved to column numbers once per call so
// that each row is read by index instead of by name.
enum adrbook_cell {
  cell_number,
  cell_mobile,
  cell_fax,
  cell_first,
  cell_name,
  cell_company,
  cell_position,
  cell_cmc,
  cell_speed,
  cell_email,
  cell_type,
  cell_dnc,
  cell_melody,
  cell_category,
  cell_display_number,
  cell_display_mobile,
  cell_display_fax,
  cell_count
};

const str* const cell_columns[cell_count] = {
    &col_adrbook_number,         &col_adrbook_mobile,         &col_adrbook_fax,
    &col_adrbook_first,          &col_adrbook_name,           &col_adrbook_company,
    &col_adrbook_position,       &col_adrbook_cmc,            &col_adrbook_speed,
    &col_adrbook_email,          &col_adrbook_type,           &col_adrbook_dnc,
    &col_adrbook_melody,         &col_adrbook_category,       &col_adrbook_display_number,
    &col_adrbook_display_mobile, &col_adrbook_display_fax,
};

struct row_reader {
  int32_t numbers[cell_count];

  row_reader() {
    for (int k = 0; k < cell_count; k++) numbers[k] = adrbook.column_number(*cell_columns[k]);
  }
  // The row's cells in cell order; empty texts for missing columns.
  void read(const table_row& row, str (&cells)[cell_count]) const {
    for (int k = 0; k < cell_count; k++) {
      const int32_t n = numbers[k];
      if (n >= 0 && static_cast<size_t>(n) < row.cells.size())
        cells[k] = row.cells[n];
      else
        cells[k].clear();
    }
  }
};

const str& shown(const str& display, const str& stored) { return display.empty() ? stored : display; }

// Fields tried by the search, in this order; the first hit takes the row.
bool row_matches(const str& term, const str (&c)[cell_count]) {
  const str* fields[] = {
      &shown(c[cell_display_number], c[cell_number]),
      &shown(c[cell_display_mobile], c[cell_mobile]),
      &shown(c[cell_display_fax], c[cell_fax]),
      &c[cell_number], &c[cell_first], &c[cell_name], &c[cell_cmc], &c[cell_speed],
      &c[cell_email], &c[cell_position], &c[cell_company], &c[cell_category],
  };
  for (const str* field : fields)
    if (matches_search(term, *field)) return true;
  return false;
}

adrbook_entry make_entry(int32_t id, str (&c)[cell_count]) {
  adrbook_entry e;
  e.id = id;
  e.number = c[cell_number];
  e.mobile = c[cell_mobile];
  e.fax = c[cell_fax];
  e.first = c[cell_first];
  e.last = c[cell_name];
  e.company = c[cell_company];
  e.position = c[cell_position];
  e.cmc = c[cell_cmc];
  e.speed = c[cell_speed];
  e.email = c[cell_email];
  e.type = c[cell_type];
  e.dnc = c[cell_dnc].equals_cstring("true");
  e.melody = c[cell_melody];
  e.category = c[cell_category];
  return e;
}

str entry_json(const adrbook_entry& e) {
  return str::format(
      "{\"id\":%j,\"number\":%j,\"mobile\":%j,\"fax\":%j,\"first\":%j,\"last\":%j,"
      "\"company\":%j,\"position\":%j,\"cmc\":%j,\"speed\":%j,\"email\":%j,\"type\":%j,"
      "\"dnc\":%j,\"melody\":%j,\"category\":%j}",
      fmt_int(e.id), fmt_str(e.number), fmt_str(e.mobile), fmt_str(e.fax), fmt_str(e.first),
      fmt_str(e.last), fmt_str(e.company), fmt_str(e.position), fmt_str(e.cmc), fmt_str(e.speed),
      fmt_str(e.email), fmt_str(e.type), fmt_bool(e.dnc), fmt_str(e.melody), fmt_str(e.category));
}

}  // namespace

bool matches_search(const str& term, const str& text) {
  if (term.empty()) return true;
  return text.to_lower().find(term) >= 0;
}

str adrbook_to_json(int32_t domain, int32_t account, const str& search, int32_t length,
                    int32_t page, bool domain_book) {
  if (length < 1) length = 10;
  if (page < 0) page = 0;
  const str term = search.to_lower();
  resultset ids = domain_book ? adrbook.select2(col_adrbook_domain, str::str_int(domain),
                                                col_adrbook_user, empty_str)
                              : adrbook.select(col_adrbook_user, str::str_int(account));

  const row_reader reader;
  str cells[cell_count];
  std::multimap<str, adrbook_entry> sorted;
  for (int32_t id : ids) {
    const table_row* row = adrbook.find_row(id);
    if (!row) continue;
    reader.read(*row, cells);
    if (!term.empty() && !row_matches(term, cells)) continue;
    str key = str::format("%s %s", fmt_str(cells[cell_first]), fmt_str(cells[cell_name]))
                  .trim_set(white_space);
    // Equal keys go after those already there, so they keep row id order.
    sorted.emplace(std::move(key), make_entry(id, cells));
  }

  const int64_t skip = static_cast<int64_t>(length) * page;
  const int64_t stop = skip + length;
  std::vector<str> objects;
  int64_t counter = 0;
  for (const auto& item : sorted) {
    if (counter >= stop) break;
    if (counter >= skip) objects.push_back(entry_json(item.second));
    counter++;
  }
  return str::format("[%s]", fmt_str(join_vector(objects, ',')));
}
