#include "bus/setting_names.h"

#include <unordered_map>
#include <string>

const char* const setting_names[registry_size] = {
    "random", "log_filename", "log_length", "log_duration", "log_keep", "log_sip_register",
    "log_sip_subnot", "log_sip_other", "log_sip_dialog", "log_sip_watchlist", "log_sip_routing",
    "log_event_general", "log_event_sip", "log_event_media", "log_event_app", "log_event_email",
    "log_event_webserver", "log_event_register", "log_event_snmp", "log_event_ldap",
    "log_event_config", "log_event_trunk", "log_event_soap", "log_event_tftp",
    "log_event_webclient", "log_event_pstn", "log_event_tls", "log_event_acme", "log_event_rps",
    "log_event_dns", "log_event_billing", "log_event_script", "log_event_csta", "log_event_crm",
    "key_log_file", "reboot_event", "reboot_action", "dtmf_gain", "terminate_dtmf",
    "time_before_dtmf", "tone_gain", "tone_thres", "tone_repeat", "affinity_mask", "mos_threshold",
    "email_cpu_limit", "email_trunk_change", "email_unassigned", "email_regstatus",
    "email_restart_system", "email_new_recording", "email_coline_allocation",
    "email_trunk_failover", "email_emergency_call", "email_rtp_timeout", "email_call_timeout",
    "email_address_change", "email_bye_no_media", "email_cpu_report", "email_blacklist_ip",
    "email_page_failure", "email_low_credit", "email_trunk_calls", "email_rec_del",
    "blacklist_expires", "blacklist_attempts", "blacklist_period", "ignore_wrong_domain",
    "ignore_wrong_domain_sip_ldap", "blacklist_user_agent", "blacklist_conthres",
    "blacklist_contdur", "version", "code_ipadr", "code_restore", "code_fabtest", "code_version",
    "sys_name", "sys_adr", "max_loop", "extended_status", "trunk_reinvite", "ip_http_port",
    "ip_https_port", "ip_sip_udp_port", "ip_sip_udp_filter", "ip_sip_tcp_port", "ip_sip_tls_port",
    "ip_snmp_port", "ip_snmp_community", "ip_tftp_port", "ip_ftp_port", "ip_ldap_port",
    "ip_ldaps_port", "ip_replacement_list", "ip_routing_list", "ip_public_ip_service_url",
    "ip_public_ip_interval", "ip_dhcp_monitor", "tls_rc4", "tls_min_version", "tls_max_version",
    "tlsc_min_version", "tlsc_max_version", "dtls_min_version", "dtls_max_version", "siptrans",
    "c2d_root", "max_udp_invite", "tftp_write", "tftp_log", "port_begin", "port_end", "port_bind4",
    "port_bind6", "ip_manual_ip1", "ip_manual_ip2", "http_tls_web", "http_content", "http_rate",
    "http_threads", "pw_user", "pw_pass", "pw_adr", "password_policy", "password_history",
    "password_duration", "recovery_duration", "allow_empty_passwords", "rest_show_passwords",
    "session_timeout", "timeout_connected", "timeout_hold", "timeout_conference",
    "allow_pass_through", "cookie_duration", "seize_timeout", "location_provider",
    "location_username", "location_password", "tcpcon_web", "tcpcon_sip", "soap_trusted_ip",
    "csta_trusted_ip", "snmp_trusted_ip", "cdr_keep", "rec_keep", "login_keep", "cdr_list_size",
    "max_cdr_num", "max_rec_num", "conf_terminate", "conf_list", "conf_mute", "conf_unmute",
    "conf_muteall", "conf_unmuteall", "min_expires", "max_expires", "sub_expires",
    "save_registration", "cdr_email_size", "symmetrical_rtp", "keep_alive_threshold", "ring180",
    "packet_size", "rtcp_loss_rle", "rtcp_dup_rle", "rtcp_rcpt_times", "rtcp_rcvr_rtt",
    "rtcp_stat_summary", "rtcp_voip_metrics", "always_send_ptime", "max_regs", "max_web_requests",
    "short_header", "support_update", "search_audio", "ext_field", "codec_preference", "codec_lock",
    "mcast_addresses", "mcast_ttl", "max_calls", "max_tar", "nat_udp", "nat_tcp2", "web_timeout",
    "soap_cdr_adr", "soap_cdr_username", "soap_cdr_password", "soap_mailbox_file", "report_domains",
    "language_audio", "language_tones", "language_web", "ccdef", "emdef", "pnp_description",
    "pnp_duration", "pnp_after", "pnp_machash", "pnp_open_on_creation", "list_new_macs",
    "ring_description", "dialplan_description", "loop_detection", "offer_sdes", "mwi_notify",
    "max_call_duration", "max_rec_duration", "ani_dom_admin", "trunk_dom_admin", "dp_dom_admin",
    "ac_dom_admin", "perm_sip_pass", "multiple_hot_destking", "register_via_count",
    "send_recording", "cdr_file_name", "cdr_field_seperator", "backup_program", "record_location",
    "record_compress", "record_annoucement", "cdr_format", "file_format", "blf_private_format",
    "line_private_format", "last_digits", "languages_web", "languages_tones", "languages_audio",
    "app_login_text", "app_copyright", "app_link", "app_doc", "app_ua", "app_product", "app_logo",
    "app_banner_def", "app_banner_fax", "app_banner_vm", "app_bgimages", "app_store_link",
    "app_store_link2", "app_icon", "appexts", "appcalls", "native911", "timezone", "timeformat",
    "dateformat", "nameformat", "ntp_host", "ip_ntp_port", "tos_rtp", "tos_sip", "diversion_style",
    "code_record", "performance_limit", "email_list_performance", "bandwidth", "cellphone_timeout",
    "camp_enabled", "conf_expiry", "provision_domain_name", "provision_https", "acme_url",
    "acme_account", "acme_private", "dns_provider", "dns_account", "dns_private", "dns_password",
    "presence_auth_token", "email_from", "email_user", "email_pass", "email_smtp", "smtp_starttls",
    "email_global", "email_domain", "email_certs", "email_rate_limit", "email_retry",
    "cdr_url_global", "login_cdr_record", "billing_setup", "billing_secret", "billing_data",
    "usr_change_watch", "usr_change_sippass", "usr_change_webpass", "usr_change_iac",
    "usr_change_cfnat", "usr_change_mbe", "usr_change_tumpu", "usr_change_mnom", "usr_change_mea",
    "usr_change_sammbe", "usr_change_asam", "usr_change_adrbook", "usr_del_recs", "max_tcp_length",
    "max_tcp_keep", "sdp_savp", "sdp_taglen", "web_client_delay", "max_ring_duration",
    "extension_status_url", "aoc_policy", "cdav_scope", "cdav_clientid", "cdav_clientsecret",
    "cdav_redirect", "cdr_call_quality_report", "hosted_email_address", "override_thread_limit",
    "syslog_server_ip", "thread_stack_size", "write_cobjs_to_fs", "write_legs_to_fs",
    "ldap_size_limit", "out_of_dialog_options", "no_rport", "provuser", "provpath", "provprefix",
    "provpass", "provuser2", "provpath2", "provprefix2", "provpass2", "provuser3", "provpath3",
    "provprefix3", "provpass3", "provuser4", "provpath4", "provprefix4", "provpass4", "provuser5",
    "provpath5", "provprefix5", "provpass5", "provuser6", "provpath6", "provprefix6", "provpass6",
    "provuser7", "provpath7", "provprefix7", "provpass7", "provgroup7", "provenabled8",
    "provdeskenabled8", "provpath8", "provuser9", "provpath9", "provprefix9", "provpass9",
    "provredirect", "provaddress", "migrate_buttons", "plain_read_timeout", "plain_connect_timeout",
    "sms_admin", "sms_provider", "sms_username", "sms_password", "sms_recv_prefix",
    "sms_recv_address", "sms_default_ani", "sms_default_enabled", "rec_default_enabled",
    "thread_level", "google_voice2text_key", "google_voice2text_default", "google_voice2text_max",
    "relic_license_key", "fill_chars", "mailbox_callback", "allow_wrtc_trunk", "spam_provider",
    "truecnam_hostname", "truecnam_username", "truecnam_password", "truecnam_timeout",
    "spam_threshold", "anonymous_spam_score", "resubscribe", "backup_server", "rewrite_anonymous",
    "upgrade_check_sync", "transcode_url", "syslog_max_size", "ip_syslog_port", "t38_switch",
    "t38_newport", "t38_enabled", "login_storage_duration", "chat_history_length", "dns_server",
    "tunnel_server", "email_qrcode", "email_password", "token", "push_url", "mb_pinsize",
    "mb_pinstar", "max_mb_duration", "reg_grace", "update_exceptions", "tls_session_duration",
    "plain_client_duration", "two_step_auth", "replication_server", "no_intercom", "write_stats",
    "no_cid_update", "toheader_ua", "notify_count",
};

namespace {

std::string folded(const char* data, size_t n) {
  std::string key(data, n);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

const std::unordered_map<std::string, int>& numbers_by_name() {
  static const auto* table = [] {
    auto* made = new std::unordered_map<std::string, int>();
    for (int i = 0; i < registry_size; i++) {
      std::string name(setting_names[i]);
      (*made)[folded(name.data(), name.size())] = i;
    }
    return made;
  }();
  return *table;
}

}  // namespace

int find_setting_number(const str& name) {
  if (name.empty()) return registry_no_index;
  const auto& table = numbers_by_name();
  auto found = table.find(folded(name.data(), static_cast<size_t>(name.length())));
  return found == table.end() ? registry_no_index : found->second;
}
