#include "pbx/mailbox_cobj_standin.h"

#include "pbx/cobj_kind_standin.h"

mailbox_cobj::mailbox_cobj(int32_t cobj, int32_t leg) : cobj_(cobj), leg_(kind_view_leg(cobj, leg)) {}

void mailbox_cobj::start(bool flag, int32_t message_index) {
  report_kind_handler("mailbox start", cobj_, str::format("%d %d", fmt_bool(flag), fmt_int(message_index)));
  hang_up_unavailable_kind(cobj_, "mailbox");
}

void mailbox_cobj::on_hangup() {
  report_kind_handler("mailbox on_hangup", cobj_, str());
  hang_up_unavailable_kind(cobj_, "mailbox");
}

void mailbox_cobj::on_audio_end() {
  report_kind_handler("mailbox on_audio_end", cobj_, str());
  hang_up_unavailable_kind(cobj_, "mailbox");
}

// Entry points of dialling: nothing happens yet.
void mailbox_cobj::receive_fax() {}

void mailbox_cobj::on_timeout(const str& type, const str& arg) {
  report_kind_handler("mailbox on_timeout", cobj_, str::format("%s %s", fmt_str(type), fmt_str(arg)));
}
