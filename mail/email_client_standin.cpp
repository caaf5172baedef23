// SMTP clients: connection state and the queue; the SMTP exchange and the
// address lookup come with the e-mail subsystem.
#include "mail/email_client_standin.h"

#include "db/schema/tables.h"
#include "foundation/clock.h"
#include "foundation/log.h"

std::map<str, email_client> email_connections;

namespace {

const str& adr_column() { return col_emails_adr; }

void log_email(int level, const str& text) {
  if (should_log(log_cat_email, level)) log_add_message_global(log_cat_email, level, 0, text, empty_str);
}

void retry_client(const str& adr) {
  auto it = email_connections.find(adr);
  if (it != email_connections.end() && it->second.state == 0) it->second.start();
}

}  // namespace

bool email_client::can_close() const { return state == 0 && emails.find(adr_column(), adr) == 0; }

void email_client::start() {
  if (emails.find(adr_column(), adr) == 0) return;
  log_email(7, str::format("%s: Start sending to %s", fmt_str(adr), fmt_str(adr)));
  state = 1;
}

void email_client::connected() {
  log_email(7, str::format("%s: Connected", fmt_str(adr)));
  state = 3;
}

void email_client::on_input(const str& data) { input += data; }

void email_client::on_closed() {
  socket.close();
  input.clear();
  state = 0;
  retry_timer.callback(ctrl_timer_queue, seconds_to_ns(60), callback_argument(retry_client, adr));
}
