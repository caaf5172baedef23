// List output of domains and reports: the overview of all domains as one
// JSON array for the system administrator's pages, and keyed report rows
// (queue and conference reports) turned into HTML table rows or text lines.
//
// Stateless free functions; domains_json reads domains, domain_alias, users
// and registrations. Control side only (ctrl_run_mutex held).
#pragma once

#include <map>

#include "foundation/str.h"

// Sort key to the pre-formatted text of one row; key order is output order.
using report_rows = std::map<str, str>;

// One line per row, ascending: "<tr>%s%s</tr>\r\n" with html, else
// "%s%s\r\n". numbered puts a running number first: the cell "<td>%d</td>"
// in HTML, "%d " in text.
str html_table_row(const report_rows& rows, bool html, bool numbered);
// One line per row, descending, without numbers.
str html_table_row_desc(const report_rows& rows, bool html);

// "[{"id":1,"name":"...","alias":[...],"country":"...","extensions":n,
// "accounts":n,"registrations":n},...]" in ascending domain id.
str domains_json();
