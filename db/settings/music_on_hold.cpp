#include "db/settings/music_on_hold.h"

#include "db/resultset.h"
#include "db/schema/tables.h"

namespace {

const str col_domain("domain");
const str col_type("type");
const str col_file("file");
const str col_seek("seek");
const str col_volume("volume");
const str col_moh("moh");
const str default_moh_file("moh.wav");

// The lowest id of a mohs row whose owner cell holds exactly owner; 0 when none.
int32_t lowest_moh_row(const str& owner) {
  const int32_t id = mohs.select(col_domain, owner).first_id();
  return id > 0 ? id : 0;
}

}  // namespace

str format_moh_source(const str& type, const str& file) {
  if (type.equals_cstring("wavein")) return type;
  if (type.equals_cstring("rtp")) return str::format("rtp:%s", fmt_str(file));
  return str::format("%s:%s", fmt_str(type), fmt_str(file));
}

bool moh_row_usable(int32_t row_id, int32_t domain_id) {
  if (row_id <= 0 || !mohs.row_exists(row_id)) return false;
  const str owner = mohs.get(row_id, col_domain);
  return owner.empty() || owner.to_int() == domain_id;
}

void get_moh_source(int32_t domain_id, str& source, str& seek, int32_t& volume, int32_t& row_id) {
  int32_t id = domains.get(domain_id, col_moh).to_int();
  if (!moh_row_usable(id, domain_id)) {
    // A choice of another domain's row is ignored, not honoured.
    id = lowest_moh_row(str::str_int(domain_id));
    if (id == 0) id = lowest_moh_row(empty_str);
  }
  if (id == 0) {
    source = default_moh_file;
    return;
  }
  source = format_moh_source(mohs.get(id, col_type), mohs.get(id, col_file));
  seek = mohs.get(id, col_seek);
  const str vol = mohs.get(id, col_volume);
  if (!vol.empty()) volume = vol.to_int();
  row_id = id;
}
