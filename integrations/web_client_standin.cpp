// Web and plain clients: connection state only; the HTTP exchange and the
// tunnel protocol come with their subsystems.
#include "integrations/web_client_standin.h"

#include "foundation/log.h"

std::map<str, webclient> webclient_connections;
std::map<str, plain_client> plain_client_connections;

namespace {

void log_webclient(int level, const str& text) {
  if (should_log(log_cat_webclient, level))
    log_add_message_global(log_cat_webclient, level, 0, text, empty_str);
}

}  // namespace

void webclient::start_request(bool connected) {
  (void)connected;
  state = 3;
  if (requests.empty()) return;
  log_webclient(7, str::format("%s: Send request (%d bytes)", fmt_str(key), fmt_int(requests.front().length())));
  socket.send(requests.front());
}

void webclient::on_input(const str& data) {
  input += data;
}

void webclient::on_disconnect() {
  log_webclient(7, str::format("%s: TCP disconnect", fmt_str(key)));
  socket.close();
  input.clear();
  state = 0;
  if (requests.empty()) return;
  log_webclient(7, str::format("%s: Redo the request", fmt_str(key)));
  socket.connect(remote);
  state = 2;
}

void plain_client::connected() {
  state = 3;
  socket.send(str());
}

void plain_client::on_input(const str& data) { input += data; }

void plain_client::on_closed() {
  log_webclient(5, str::format("%s: Lost TCP connection", fmt_str(key)));
  socket.close();
  state = 4;
}
