// TCP server connections: acceptance into the table, output, time-outs and
// removal. Protocol handling of the input comes with the HTTP server.
#include "web/http_connection_standin.h"

#include <unistd.h>

#include <ctime>

#include "foundation/clock.h"
#include "foundation/http_date_standin.h"
#include "foundation/profiler.h"
#include "pbx/sip_transmit/sip_intake.h"
#include "server/access_list.h"
#include "server/bound_ports.h"

std::map<uint32_t, http_request> connection_table;

void (*tls_session_refresh_observer)(connection_tls& state) = nullptr;

void tls_session_refresh(connection_tls& state) {
  if (tls_session_refresh_observer) tls_session_refresh_observer(state);
}

namespace {

void idle_timeout_expired(int32_t id) { remove_tcp_connection(static_cast<uint32_t>(id)); }

}  // namespace

void http_request::accept_from(const bound_port& listener) { socket = tcp_socket::accept(listener.socket); }

void http_request::send(const str& text) { socket.append_output(text); }

void on_input(http_request& connection, const str& data, uint64_t now) {
  (void)now;
  if (connection.protocol == listener_sip) {
    // The SIP intake checks the peer itself and closes a refused peer's
    // connection.
    static const str* scope_name = new str("TCP SIP");
    connection.input += data;
    profiling_scope scope(*scope_name);
    sip_tcp_receive(connection);
    return;
  }
  if (!access_allowed(connection.socket.peer_address(), access_kind_of(connection.protocol))) return;
  connection.input += data;
}

void remove_tcp_connection(uint32_t id) {
  auto it = connection_table.find(id);
  if (it == connection_table.end()) return;
  if (it->second.streamed_file >= 0) close(it->second.streamed_file);
  connection_table.erase(it);
}

void set_connection_timeout(http_request& connection, int32_t ms, bool forced) {
  if (connection.protocol == 6 || connection.held) return;
  if (forced || ms > connection.idle_timeout_ms) connection.idle_timeout_ms = ms;
  connection.idle_timer.callback(ctrl_timer_queue, ms_to_ns(connection.idle_timeout_ms),
                                 callback_argument(idle_timeout_expired, static_cast<int32_t>(connection.id)));
}

void flush_connection(http_request& connection) {
  if (!connection.slowed_down) connection.socket.send(str());
}

void set_idle_timeout(http_request& connection, int32_t seconds) {
  set_connection_timeout(connection, seconds * 1000, false);
}

void restart_idle_timer(http_request& connection) { set_idle_timeout(connection, 0); }

void send_wav(http_request& connection, const str& attachment) {
  str head = str::format(
      "HTTP/1.1 200 Ok\r\nDate: %s\r\nServer: tellmar\r\nCache-Control: no-cache\r\nContent-Type: audio/wav\r\n"
      "Content-Length: %d\r\n",
      fmt_str(http_date(static_cast<int64_t>(time(nullptr)))), fmt_int(connection.wav.total_length()));
  if (!attachment.empty()) {
    // The name comes from a file name: quotes and line breaks would end the
    // header or the quoted text early.
    str name;
    for (int32_t i = 0; i < attachment.length(); ++i) {
      const unsigned char c = attachment.at(i);
      if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7F) name.append_char(static_cast<char>(c));
    }
    head += str::format("Content-Disposition: attachment; filename=\"%s\"\r\n", fmt_str(name));
  }
  connection.send(head + str("\r\n"));
  connection.streamed_audio = true;
}

bool refill_output(http_request& connection) {
  if (connection.streamed_audio) {
    const str piece = wav_stream_next_chunk(connection.wav);
    if (!piece.empty()) {
      connection.socket.append_output(piece);
      return true;
    }
    connection.streamed_audio = false;
    if (connection.wav.short_read) {
      connection.close_after_response = true;
      return false;
    }
  }
  if (connection.streamed_file < 0) return false;
  char buffer[30000];
  ssize_t n = read(connection.streamed_file, buffer, sizeof buffer);
  if (n <= 0) {
    close(connection.streamed_file);
    connection.streamed_file = -1;
    return false;
  }
  connection.socket.append_output(str(buffer, static_cast<int32_t>(n)));
  return true;
}

bool is_slowed_down(const http_request& connection) { return connection.slowed_down; }
