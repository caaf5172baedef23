// Database clients: the replies are parsed once the wire protocols exist;
// until then received bytes are only collected.
#include "integrations/db_clients_standin.h"

#include "foundation/log.h"

std::list<mongodb> mongodb_connections;
std::list<mariadb> mariadb_connections;

void mongodb::on_input(const str& data) { input += data; }

void mongodb::on_closed() {
  socket.close();
  input.clear();
  if (should_log(log_cat_general, 3))
    log_add_message_global(log_cat_general, 3, 0, str("MongoDB: Lost database connection"), empty_str);
}

void mariadb::on_input(const str& data) { input += data; }

void mariadb::on_closed() { socket.close(); }
