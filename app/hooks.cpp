#include "app/hooks.h"

#include "app/ports.h"
#include "app/restart.h"
#include "app/trunk_connections.h"
#include "app/thread_levels.h"
#include "app/up_handlers.h"
#include "bus/post_media.h"
#include "bus/soap_dispatch.h"
#include "bus/soap_queues.h"
#include "crypto/tls_params.h"
#include "db/accounts/domain_log_levels.h"
#include "db/accounts/lookup.h"
#include "db/data/config_backup.h"
#include "db/record_hooks.h"
#include "db/row_file.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "db/standby.h"
#include "foundation/log.h"
#include "foundation/net_info.h"
#include "foundation/tcp_socket.h"
#include "integrations/dns_results_standin.h"
#include "integrations/mongodb_id.h"
#include "integrations/tunnel_client_standin.h"
#include "mail/dns_results_standin.h"
#include "mail/notification_standin.h"
#include "pbx/cobj_timeouts.h"
#include "pbx/global_number_plan.h"
#include "pbx/ring_user.h"
#include "scripting/acme_delete_standin.h"
#include "scripting/acme_standin.h"
#include "server/blacklist.h"
#include "server/dns/dns_intake.h"
#include "server/listeners.h"
#include "pbx/sip_transmit/tunnel_setup.h"
#include "server/core/kadmel_dispatch.h"
#include "server/trunks/find_trunk.h"
#include "server/trunks/trunk.h"
#include "pbx/sip_transmit/transmit_log.h"
#include "server/sip/sip_packet_log.h"
#include "system/failover_standin.h"
#include "web/tunnel_server_standin.h"

namespace {

bool is_true(int index) { return ctrl_read_registry(index).equals_cstring("true"); }

// The logging thread reads the store without the ownership check.
int64_t log_keep_setting() { return registry_value(reg_log_keep).to_int(); }

str ip_routing_list_setting() { return ctrl_read_registry(reg_ip_routing_list); }

int32_t tls_session_duration_setting() {
  return ctrl_read_registry(reg_tls_session_duration).to_int();
}

bool tls_wrong_domain_ignored(bool sip_or_ldap) {
  return is_true(reg_ignore_wrong_domain) ||
         (sip_or_ldap && is_true(reg_ignore_wrong_domain_sip_ldap));
}

bool tls_known_name(const str& name) {
  return find_domain(name) != 0 || name == ctrl_read_registry(reg_sys_adr);
}

str cell_key_random_setting() { return ctrl_read_registry(reg_random); }

str watchlist_setting() { return ctrl_read_registry(reg_log_sip_watchlist); }

// The administrator hears of every blacklisting as a system notification.
void notify_blacklisting(const str& subject, const str& body, const str& extra) {
  send_system_notification(0, reg_email_blacklist_ip, subject, body, extra);
}

bool standby_not_taken_over() { return failover_enabled() && failover_inactive(); }

}  // namespace

void install_hooks() {
  // foundation
  read_log_keep_days = log_keep_setting;
  read_ip_routing_list = ip_routing_list_setting;
  send_via_tunnel_server = tunnel_server_send;
  send_via_tunnel_client = tunnel_client_send;
  // crypto
  read_tls_session_duration = tls_session_duration_setting;
  tls_ignores_unknown_names = tls_wrong_domain_ignored;
  tls_serves_name = tls_known_name;
  // bus
  after_file_deletion_posted = notify_file_deleted;
  down_dispatcher = kadmel_dispatch;
  up_dispatcher = process_soap;
  install_down_handlers();
  install_up_handlers();
  // table database
  is_passive_standby = standby_not_taken_over;
  new_object_id = mongodb_object_id;
  read_cell_key_random = cell_key_random_setting;
  read_cell_key_mask = ctrl_read_cell_key_mask;
  read_persist_setting = ctrl_read_registry;
  clear_call_timeouts = clear_cobj_timeouts;
  request_certificates = acme_domain_create;
  drop_certificates = acme_domain_delete;
  apply_thread_level_setting = apply_thread_levels;
  restart_tunnel_client = setup_tunnel;
  // server half
  disconnect_sip_clients_hook = request_disconnect_sip_clients;
  trunk_global_number_hook = global_number_for_trunk_plan;
  // control half
  restart_after_restore = system_restart;
  forget_domain_sip_log_hook = forget_domain_sip_log_settings;
  read_listener_setting = read_registry_unchecked;
  blacklist_notification = notify_blacklisting;
  ctrl_watchlist_setting = watchlist_setting;
  read_web_port = get_http_port;
  email_dns_result_hook = deliver_email_dns_result;
  imap_dns_result_hook = deliver_imap_dns_result;
  webclient_dns_result_hook = deliver_webclient_dns_result;
  plain_client_dns_result_hook = deliver_plain_client_dns_result;
}
