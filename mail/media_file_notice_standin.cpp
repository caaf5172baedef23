#include "mail/media_file_notice_standin.h"

#include "foundation/log.h"

void (*media_file_observer)(int32_t domain, const str& file) = nullptr;

void media_file_written(int32_t domain, const str&, const str& file) {
  if (file.left(5).equals_cstring("pcap/") && file.right(5).equals_cstring(".pcap")) {
    if (should_log(log_cat_general, 5))
      log_add_message_global(log_cat_general, 5, domain, str::format("Received PCAP file %s", fmt_str(file)),
                             empty_str);
    return;
  }
  if (media_file_observer) media_file_observer(domain, file);
}
