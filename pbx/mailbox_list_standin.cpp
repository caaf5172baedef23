#include "pbx/mailbox_list_standin.h"

#include "db/schema/tables.h"
#include "foundation/clock.h"
#include "foundation/file_util.h"
#include "foundation/log.h"
#include "foundation/str_util.h"
#include "pbx/mailbox_standin.h"

void mailbox_message_list(str& list, int32_t account, int32_t& new_count, int32_t& old_count,
                          int32_t& new_urgent, int32_t& old_urgent, int32_t& new_private,
                          int32_t& old_private) {
  list = str();
  new_count = old_count = new_urgent = old_urgent = new_private = old_private = 0;
  const int64_t now = static_cast<int64_t>(now_ms() / 1000);
  const resultset rows =
      messages.select2(str("user"), str::str_int(account), str("type"), str("vmail"));
  for (int32_t id : rows) {
    const str file = messages.get(id, str("filename"));
    const int64_t age = now - messages.get(id, str("start")).to_int64();
    if (!file_has_content(file) && age > 3600) {
      if (should_log(log_cat_general, 2)) {
        log_add_message_global(
            log_cat_general, 2, 0,
            str::format("Message file %s was removed (age=%d), removing associated message",
                        fmt_str(file), fmt_int(static_cast<int32_t>(age))),
            str());
      }
      delete_message(id);
      continue;
    }
    const bool fresh = !messages.get(id, str("new")).equals_cstring("false");
    const str flags = messages.get(id, str("urgent"));
    const bool urgent = list_contains_word(flags, str("urgent"), ' ');
    const bool secret = list_contains_word(flags, str("private"), ' ');
    (fresh ? new_count : old_count)++;
    if (urgent) (fresh ? new_urgent : old_urgent)++;
    if (secret) (fresh ? new_private : old_private)++;
    if (!list.empty()) list.append_char(' ');
    list += str::str_int(id);
  }
}
