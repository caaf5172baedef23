#include "app/control_start.h"

#include <set>

#include "app/command_line.h"
#include "app/keep_alive.h"
#include "app/poll_loop.h"
#include "app/thread_levels.h"
#include "app/threads.h"
#include "cti/csta_standin.h"
#include "db/settings/registry.h"
#include "foundation/file_util.h"
#include "foundation/json.h"
#include "foundation/net_info.h"
#include "foundation/poll_set.h"
#include "foundation/str_util.h"
#include "foundation/udp_socket.h"
#include "integrations/ntp_standin.h"
#include "integrations/pms_standin.h"
#include "mail/notification_standin.h"
#include "pbx/soap/domains.h"
#include "pbx/startup_standin.h"
#include "pbx/trunks/trunk_setup.h"
#include "provisioning/dhcp_standin.h"
#include "server/dns/dns_intake.h"
#include "server/listeners.h"
#include "system/startup_standin.h"

str start_reason("unknown");
str start_location;

void open_dhcp_socket() {
  int port = ctrl_read_registry(reg_ip_dhcp_monitor).to_int();
  if (port != 0) dhcp_socket.open_broadcast(port);
}

str host_address_list(const std::map<str, str>& interfaces) {
  std::set<str> addresses;
  for (const auto& entry : interfaces) addresses.insert(entry.second);
  return join_set_space(addresses);
}

void read_start_reason(const str& content, str& reason, str& location) {
  reason = str("unknown");
  location.clear();
  if (content.empty()) return;
  json_value record(content);
  reason = record.get_string(str("reason"));
  if (record.is_string(str("location"))) location = record.get_string(str("location"));
}

str start_notification_text(const str& addresses, const str& reason, const str& location) {
  str text = str::format("PBX system has been started with version %s built on %s at %s on %s "
                         "and reason %s.",
                         fmt_cstring(tellmar_version), fmt_str(build_date()),
                         fmt_str(build_time()), fmt_str(addresses), fmt_str(reason));
  if (!location.empty()) text += str::format("\nLocation: %s", fmt_str(location));
  return text;
}

void control_start() {
  ntp_open_sockets();
  // A stop or restart scheduled by the previous run does not carry over.
  ctrl_write_registry(reg_reboot_event, str(), true);
  register_csta_columns();
  start_threads();
  init_trunks();
  ctrl_run_mutex.lock("run_server", 1);

  str addresses = host_address_list(get_system_ip_addresses());
  const str reboot_file("reboot.txt");
  str record = read_file(reboot_file, true);
  remove_file(reboot_file, true);
  read_start_reason(record, start_reason, start_location);
  send_system_notification(-1, reg_email_restart_system, str("PBX Start"),
                           start_notification_text(addresses, start_reason, start_location),
                           str());
  post_replicate_domains();
  arm_keep_alive_timer(10);
  start_performance_probe();
  http_set_port();
  open_snmp_sockets();
  open_syslog_sockets();
  open_tftp_sockets();
  open_sip_udp_sockets();
  open_dhcp_socket();
  open_loopback_sockets();
  start_system_timers();
  uhll_connect_all();
}

void run_server() {
  control_start();
  poll_set set;
  idle_pass_count = 0;
  run_poll_loop(set);
}
