// The settings catalogue: every setting's index, name, default and kind,
// checked row by row against the table below, and the name lookup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/settings/registry.h"
#include "foundation/str.h"
#include "tests/support/test_util.h"

namespace {

// index, name, default, kind ("s" secret, "k" kept by the initialisation)
struct catalogue_row {
  int index;
  const char* name;
  const char* default_value;
  const char* kind;
};

const catalogue_row expected_rows[] = {
    {0, "random", "", ""},
    {1, "log_filename", "", ""},
    {2, "log_length", "100", ""},
    {3, "log_duration", "", "k"},
    {4, "log_keep", "3", ""},
    {5, "log_sip_register", "false", ""},
    {6, "log_sip_subnot", "false", ""},
    {7, "log_sip_other", "false", ""},
    {8, "log_sip_dialog", "false", ""},
    {9, "log_sip_watchlist", "", ""},
    {10, "log_sip_routing", "false", ""},
    {11, "log_event_general", "5", ""},
    {12, "log_event_sip", "5", ""},
    {13, "log_event_media", "5", ""},
    {14, "log_event_app", "5", ""},
    {15, "log_event_email", "5", ""},
    {16, "log_event_webserver", "5", ""},
    {17, "log_event_register", "5", ""},
    {18, "log_event_snmp", "5", ""},
    {19, "log_event_ldap", "5", ""},
    {20, "log_event_config", "5", ""},
    {21, "log_event_trunk", "5", ""},
    {22, "log_event_soap", "5", ""},
    {23, "log_event_tftp", "5", ""},
    {24, "log_event_webclient", "5", ""},
    {25, "log_event_pstn", "5", ""},
    {26, "log_event_tls", "5", ""},
    {27, "log_event_acme", "5", ""},
    {28, "log_event_rps", "5", ""},
    {29, "log_event_dns", "5", ""},
    {30, "log_event_billing", "5", ""},
    {31, "log_event_script", "5", ""},
    {32, "log_event_csta", "5", ""},
    {33, "log_event_crm", "5", ""},
    {34, "key_log_file", "", ""},
    {35, "reboot_event", "", ""},
    {36, "reboot_action", "", ""},
    {37, "dtmf_gain", "512", ""},
    {38, "terminate_dtmf", "false", ""},
    {39, "time_before_dtmf", "330", ""},
    {40, "tone_gain", "256", ""},
    {41, "tone_thres", "50", ""},
    {42, "tone_repeat", "5", ""},
    {43, "affinity_mask", "", ""},
    {44, "mos_threshold", "30", ""},
    {45, "email_cpu_limit", "true", ""},
    {46, "email_trunk_change", "true", ""},
    {47, "email_unassigned", "true", ""},
    {48, "email_regstatus", "true", ""},
    {49, "email_restart_system", "true", ""},
    {50, "email_new_recording", "true", ""},
    {51, "email_coline_allocation", "true", ""},
    {52, "email_trunk_failover", "true", ""},
    {53, "email_emergency_call", "true", ""},
    {54, "email_rtp_timeout", "true", ""},
    {55, "email_call_timeout", "true", ""},
    {56, "email_address_change", "true", ""},
    {57, "email_bye_no_media", "true", ""},
    {58, "email_cpu_report", "true", ""},
    {59, "email_blacklist_ip", "true", ""},
    {60, "email_page_failure", "true", ""},
    {61, "email_low_credit", "true", ""},
    {62, "email_trunk_calls", "true", ""},
    {63, "email_rec_del", "true", ""},
    {64, "blacklist_expires", "3600", ""},
    {65, "blacklist_attempts", "10", ""},
    {66, "blacklist_period", "1000", ""},
    {67, "ignore_wrong_domain", "false", ""},
    {68, "ignore_wrong_domain_sip_ldap", "true", ""},
    {69, "blacklist_user_agent", "sipcli sipvicious sip-scan sipsak sundayddr friendly-scanner iWar CSipSimple SIVuS Gulp sipv smap friendly-request VaxIPUserAgent VaxSIPUserAgent siparmyknife PortSIP pplsip", ""},
    {70, "blacklist_conthres", "100", ""},
    {71, "blacklist_contdur", "10", ""},
    {72, "version", "", ""},
    {73, "code_ipadr", "", ""},
    {74, "code_restore", "", ""},
    {75, "code_fabtest", "", ""},
    {76, "code_version", "*#5120948#", ""},
    {77, "sys_name", "", ""},
    {78, "sys_adr", "", ""},
    {79, "max_loop", "10", ""},
    {80, "extended_status", "", ""},
    {81, "trunk_reinvite", "false", ""},
    {82, "ip_http_port", "80", ""},
    {83, "ip_https_port", "443", ""},
    {84, "ip_sip_udp_port", "5060", ""},
    {85, "ip_sip_udp_filter", "false", ""},
    {86, "ip_sip_tcp_port", "5060", ""},
    {87, "ip_sip_tls_port", "5061", ""},
    {88, "ip_snmp_port", "161", ""},
    {89, "ip_snmp_community", "public", ""},
    {90, "ip_tftp_port", "", ""},
    {91, "ip_ftp_port", "", ""},
    {92, "ip_ldap_port", "2345", ""},
    {93, "ip_ldaps_port", "2346", ""},
    {94, "ip_replacement_list", "", ""},
    {95, "ip_routing_list", "", ""},
    {96, "ip_public_ip_service_url", "", ""},
    {97, "ip_public_ip_interval", "300", ""},
    {98, "ip_dhcp_monitor", "67", ""},
    {99, "tls_rc4", "false", ""},
    {100, "tls_min_version", "tls10", ""},
    {101, "tls_max_version", "max", ""},
    {102, "tlsc_min_version", "tls10", ""},
    {103, "tlsc_max_version", "max", ""},
    {104, "dtls_min_version", "tls10", ""},
    {105, "dtls_max_version", "max", ""},
    {106, "siptrans", "", ""},
    {107, "c2d_root", "", ""},
    {108, "max_udp_invite", "10", ""},
    {109, "tftp_write", "false", ""},
    {110, "tftp_log", "false", ""},
    {111, "port_begin", "49152", ""},
    {112, "port_end", "64512", ""},
    {113, "port_bind4", "", ""},
    {114, "port_bind6", "", ""},
    {115, "ip_manual_ip1", "", "k"},
    {116, "ip_manual_ip2", "", "k"},
    {117, "http_tls_web", "", ""},
    {118, "http_content", "none", ""},
    {119, "http_rate", "5", ""},
    {120, "http_threads", "1000", ""},
    {121, "pw_user", "admin", ""},
    {122, "pw_pass", "", "s"},
    {123, "pw_adr", "", ""},
    {124, "password_policy", "medium", ""},
    {125, "password_history", "4", ""},
    {126, "password_duration", "", ""},
    {127, "recovery_duration", "3600", ""},
    {128, "allow_empty_passwords", "false", ""},
    {129, "rest_show_passwords", "false", ""},
    {130, "session_timeout", "3600", ""},
    {131, "timeout_connected", "120", ""},
    {132, "timeout_hold", "3600", ""},
    {133, "timeout_conference", "3600", ""},
    {134, "allow_pass_through", "true", ""},
    {135, "cookie_duration", "2592000", ""},
    {136, "seize_timeout", "60", ""},
    {137, "location_provider", "", ""},
    {138, "location_username", "", ""},
    {139, "location_password", "", "s"},
    {140, "tcpcon_web", "10", ""},
    {141, "tcpcon_sip", "256", ""},
    {142, "soap_trusted_ip", "localhost", ""},
    {143, "csta_trusted_ip", "", ""},
    {144, "snmp_trusted_ip", "", ""},
    {145, "cdr_keep", "4w", ""},
    {146, "rec_keep", "4w", ""},
    {147, "login_keep", "4w", ""},
    {148, "cdr_list_size", "30", ""},
    {149, "max_cdr_num", "25000", ""},
    {150, "max_rec_num", "25000", ""},
    {151, "conf_terminate", "*9", ""},
    {152, "conf_list", "*0", ""},
    {153, "conf_mute", "*1", ""},
    {154, "conf_unmute", "*2", ""},
    {155, "conf_muteall", "*7", ""},
    {156, "conf_unmuteall", "*8", ""},
    {157, "min_expires", "30", ""},
    {158, "max_expires", "360", ""},
    {159, "sub_expires", "3600", ""},
    {160, "save_registration", "false", ""},
    {161, "cdr_email_size", "1000", ""},
    {162, "symmetrical_rtp", "true", ""},
    {163, "keep_alive_threshold", "500", ""},
    {164, "ring180", "false", ""},
    {165, "packet_size", "20", ""},
    {166, "rtcp_loss_rle", "false", ""},
    {167, "rtcp_dup_rle", "false", ""},
    {168, "rtcp_rcpt_times", "false", ""},
    {169, "rtcp_rcvr_rtt", "true", ""},
    {170, "rtcp_stat_summary", "false", ""},
    {171, "rtcp_voip_metrics", "true", ""},
    {172, "always_send_ptime", "false", ""},
    {173, "max_regs", "5", ""},
    {174, "max_web_requests", "500", ""},
    {175, "short_header", "false", ""},
    {176, "support_update", "false", ""},
    {177, "search_audio", "false", ""},
    {178, "ext_field", "", ""},
    {179, "codec_preference", "0 8 9 18", ""},
    {180, "codec_lock", "true", ""},
    {181, "mcast_addresses", "", ""},
    {182, "mcast_ttl", "", ""},
    {183, "max_calls", "", ""},
    {184, "max_tar", "2097152", ""},
    {185, "nat_udp", "30", ""},
    {186, "nat_tcp2", "60", ""},
    {187, "web_timeout", "60", ""},
    {188, "soap_cdr_adr", "", ""},
    {189, "soap_cdr_username", "", ""},
    {190, "soap_cdr_password", "", "s"},
    {191, "soap_mailbox_file", "", ""},
    {192, "report_domains", "", ""},
    {193, "language_audio", "en", ""},
    {194, "language_tones", "en", ""},
    {195, "language_web", "en", ""},
    {196, "ccdef", "", ""},
    {197, "emdef", "", ""},
    {198, "pnp_description", "pnp.xml", ""},
    {199, "pnp_duration", "30", ""},
    {200, "pnp_after", "5", ""},
    {201, "pnp_machash", "15", ""},
    {202, "pnp_open_on_creation", "true", ""},
    {203, "list_new_macs", "true", ""},
    {204, "ring_description", "ringtones.xml", ""},
    {205, "dialplan_description", "dialplans.xml", ""},
    {206, "loop_detection", "true", ""},
    {207, "offer_sdes", "true", ""},
    {208, "mwi_notify", "false", ""},
    {209, "max_call_duration", "7200", ""},
    {210, "max_rec_duration", "3600", ""},
    {211, "ani_dom_admin", "true", ""},
    {212, "trunk_dom_admin", "true", ""},
    {213, "dp_dom_admin", "true", ""},
    {214, "ac_dom_admin", "true", ""},
    {215, "perm_sip_pass", "true", ""},
    {216, "multiple_hot_destking", "false", ""},
    {217, "register_via_count", "true", ""},
    {218, "send_recording", "true", ""},
    {219, "cdr_file_name", "$c/$m/$d.csv", ""},
    {220, "cdr_field_seperator", ",", ""},
    {221, "backup_program", "", ""},
    {222, "record_location", "$r/$o/$a/$d-$t-$i-$n.wav", ""},
    {223, "record_compress", "false", ""},
    {224, "record_annoucement", "true", ""},
    {225, "cdr_format", "$w$5g$10c$5d", ""},
    {226, "file_format", "", "k"},
    {227, "blf_private_format", "{user} {name}", ""},
    {228, "line_private_format", "{user} {name}", ""},
    {229, "last_digits", "4", ""},
    {230, "languages_web", "en", ""},
    {231, "languages_tones", "en", ""},
    {232, "languages_audio", "en", ""},
    {233, "app_login_text", "", ""},
    {234, "app_copyright", "Copyright (c) tellmar", ""},
    {235, "app_link", "", ""},
    {236, "app_doc", "", ""},
    {237, "app_ua", "", ""},
    {238, "app_product", "tellmar", ""},
    {239, "app_logo", "", ""},
    {240, "app_banner_def", "", ""},
    {241, "app_banner_fax", "", ""},
    {242, "app_banner_vm", "", ""},
    {243, "app_bgimages", "", ""},
    {244, "app_store_link", "", ""},
    {245, "app_store_link2", "", ""},
    {246, "app_icon", "", "k"},
    {247, "appexts", "allext", ""},
    {248, "appcalls", "allcalls", ""},
    {249, "native911", "", "k"},
    {250, "timezone", "", ""},
    {251, "timeformat", "", ""},
    {252, "dateformat", "", ""},
    {253, "nameformat", "", ""},
    {254, "ntp_host", "pool.ntp.org", ""},
    {255, "ip_ntp_port", "", ""},
    {256, "tos_rtp", "ef", ""},
    {257, "tos_sip", "cs5", ""},
    {258, "diversion_style", "", ""},
    {259, "code_record", "false", ""},
    {260, "performance_limit", "50", ""},
    {261, "email_list_performance", "", ""},
    {262, "bandwidth", "", ""},
    {263, "cellphone_timeout", "20", ""},
    {264, "camp_enabled", "true", ""},
    {265, "conf_expiry", "86400", ""},
    {266, "provision_domain_name", "automatic", ""},
    {267, "provision_https", "true", ""},
    {268, "acme_url", "https://acme-v02.api.letsencrypt.org/directory", ""},
    {269, "acme_account", "", ""},
    {270, "acme_private", "", "s"},
    {271, "dns_provider", "", ""},
    {272, "dns_account", "", ""},
    {273, "dns_private", "", "s"},
    {274, "dns_password", "", "s"},
    {275, "presence_auth_token", "", "s"},
    {276, "email_from", "", ""},
    {277, "email_user", "", ""},
    {278, "email_pass", "", "s"},
    {279, "email_smtp", "", ""},
    {280, "smtp_starttls", "true", ""},
    {281, "email_global", "false", ""},
    {282, "email_domain", "", ""},
    {283, "email_certs", "true", ""},
    {284, "email_rate_limit", "100", ""},
    {285, "email_retry", "10", ""},
    {286, "cdr_url_global", "true", ""},
    {287, "login_cdr_record", "false", ""},
    {288, "billing_setup", "", ""},
    {289, "billing_secret", "", "s"},
    {290, "billing_data", "", ""},
    {291, "usr_change_watch", "true", ""},
    {292, "usr_change_sippass", "true", ""},
    {293, "usr_change_webpass", "true", ""},
    {294, "usr_change_iac", "true", ""},
    {295, "usr_change_cfnat", "true", ""},
    {296, "usr_change_mbe", "true", ""},
    {297, "usr_change_tumpu", "true", ""},
    {298, "usr_change_mnom", "true", ""},
    {299, "usr_change_mea", "true", ""},
    {300, "usr_change_sammbe", "true", ""},
    {301, "usr_change_asam", "true", ""},
    {302, "usr_change_adrbook", "true", ""},
    {303, "usr_del_recs", "true", ""},
    {304, "max_tcp_length", "16777216", ""},
    {305, "max_tcp_keep", "1000", ""},
    {306, "sdp_savp", "true", ""},
    {307, "sdp_taglen", "", "k"},
    {308, "web_client_delay", "60", ""},
    {309, "max_ring_duration", "60", ""},
    {310, "extension_status_url", "", ""},
    {311, "aoc_policy", "flat", ""},
    {312, "cdav_scope", "", ""},
    {313, "cdav_clientid", "", ""},
    {314, "cdav_clientsecret", "", "s"},
    {315, "cdav_redirect", "", ""},
    {316, "cdr_call_quality_report", "false", ""},
    {317, "hosted_email_address", "", ""},
    {318, "override_thread_limit", "false", ""},
    {319, "syslog_server_ip", "", ""},
    {320, "thread_stack_size", "4", ""},
    {321, "write_cobjs_to_fs", "false", ""},
    {322, "write_legs_to_fs", "false", ""},
    {323, "ldap_size_limit", "1000", ""},
    {324, "out_of_dialog_options", "false", ""},
    {325, "no_rport", "false", ""},
    {326, "provuser", "", ""},
    {327, "provpath", "", ""},
    {328, "provprefix", "", ""},
    {329, "provpass", "", "s"},
    {330, "provuser2", "", ""},
    {331, "provpath2", "", ""},
    {332, "provprefix2", "", ""},
    {333, "provpass2", "", "s"},
    {334, "provuser3", "", ""},
    {335, "provpath3", "", ""},
    {336, "provprefix3", "", ""},
    {337, "provpass3", "", "s"},
    {338, "provuser4", "", ""},
    {339, "provpath4", "", ""},
    {340, "provprefix4", "", ""},
    {341, "provpass4", "", "s"},
    {342, "provuser5", "", ""},
    {343, "provpath5", "", ""},
    {344, "provprefix5", "", ""},
    {345, "provpass5", "", "s"},
    {346, "provuser6", "", ""},
    {347, "provpath6", "", ""},
    {348, "provprefix6", "", ""},
    {349, "provpass6", "", "s"},
    {350, "provuser7", "", ""},
    {351, "provpath7", "", ""},
    {352, "provprefix7", "", ""},
    {353, "provpass7", "", "s"},
    {354, "provgroup7", "", ""},
    {355, "provenabled8", "", ""},
    {356, "provdeskenabled8", "", ""},
    {357, "provpath8", "", ""},
    {358, "provuser9", "", ""},
    {359, "provpath9", "", ""},
    {360, "provprefix9", "", ""},
    {361, "provpass9", "", "s"},
    {362, "provredirect", "", ""},
    {363, "provaddress", "", ""},
    {364, "migrate_buttons", "true", ""},
    {365, "plain_read_timeout", "10000", ""},
    {366, "plain_connect_timeout", "10000", ""},
    {367, "sms_admin", "", ""},
    {368, "sms_provider", "", ""},
    {369, "sms_username", "", ""},
    {370, "sms_password", "", "s"},
    {371, "sms_recv_prefix", "", ""},
    {372, "sms_recv_address", "", ""},
    {373, "sms_default_ani", "", ""},
    {374, "sms_default_enabled", "true", ""},
    {375, "rec_default_enabled", "true", ""},
    {376, "thread_level", "", ""},
    {377, "google_voice2text_key", "", "s"},
    {378, "google_voice2text_default", "true", ""},
    {379, "google_voice2text_max", "30", ""},
    {380, "relic_license_key", "", "s"},
    {381, "fill_chars", ". -()/", ""},
    {382, "mailbox_callback", "", ""},
    {383, "allow_wrtc_trunk", "false", ""},
    {384, "spam_provider", "", ""},
    {385, "truecnam_hostname", "", ""},
    {386, "truecnam_username", "", ""},
    {387, "truecnam_password", "", "s"},
    {388, "truecnam_timeout", "4000", ""},
    {389, "spam_threshold", "75", ""},
    {390, "anonymous_spam_score", "50", ""},
    {391, "resubscribe", "60", ""},
    {392, "backup_server", "", ""},
    {393, "rewrite_anonymous", "", ""},
    {394, "upgrade_check_sync", "true", ""},
    {395, "transcode_url", "", ""},
    {396, "syslog_max_size", "100", ""},
    {397, "ip_syslog_port", "514", ""},
    {398, "t38_switch", "2", ""},
    {399, "t38_newport", "false", ""},
    {400, "t38_enabled", "", "k"},
    {401, "login_storage_duration", "1209600", ""},
    {402, "chat_history_length", "100", ""},
    {403, "dns_server", "", "k"},
    {404, "tunnel_server", "", "k"},
    {405, "email_qrcode", "", "k"},
    {406, "email_password", "", "sk"},
    {407, "token", "", "sk"},
    {408, "push_url", "", "k"},
    {409, "mb_pinsize", "4", ""},
    {410, "mb_pinstar", "", "k"},
    {411, "max_mb_duration", "300", ""},
    {412, "reg_grace", "15", ""},
    {413, "update_exceptions", "message-summary:Grandstream; message-summary:Yealink", ""},
    {414, "tls_session_duration", "86400", ""},
    {415, "plain_client_duration", "60", ""},
    {416, "two_step_auth", "", "k"},
    {417, "replication_server", "", "k"},
    {418, "no_intercom", "Bria ZoIPer", ""},
    {419, "write_stats", "", "k"},
    {420, "no_cid_update", "", "k"},
    {421, "toheader_ua", "\"Grandstream HT*\"", ""},
    {422, "notify_count", "10", ""},
};

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// Saves every value and restores it, so the initialisation under test does
// not leak into the other tests of the program (the cell key uses random).
class SettingsCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < registry_size; i++) saved.push_back(read_registry_unchecked(i));
  }
  void TearDown() override {
    for (int i = 0; i < registry_size; i++) set_registry_value(i, saved[i]);
  }
  std::vector<str> saved;
};

TEST_F(SettingsCatalogue, EveryRowMatches) {
  ASSERT_EQ(sizeof expected_rows / sizeof expected_rows[0], static_cast<size_t>(registry_size));
  for (const catalogue_row& row : expected_rows) {
    SCOPED_TRACE(row.name);
    std::string kind = row.kind;
    bool secret = kind.find('s') != std::string::npos;
    EXPECT_EQ(to_std(get_registry_name(row.index)), row.name);
    EXPECT_EQ(to_std(get_registry_default(row.index)), row.default_value);
    EXPECT_EQ(is_secret_setting(row.index), secret);
    EXPECT_EQ(find_registry_index(str(row.name)), row.index);
    EXPECT_EQ(find_registry_index(from_std(upper(row.name))), row.index);
  }
}

TEST_F(SettingsCatalogue, EnumNamesFollowTheCatalogue) {
  const std::pair<int, const char*> named[] = {
      {reg_random, "random"},
      {reg_log_keep, "log_keep"},
      {reg_log_event_general, "log_event_general"},
      {reg_log_event_crm, "log_event_crm"},
      {reg_sys_adr, "sys_adr"},
      {reg_codec_preference, "codec_preference"},
      {reg_acme_url, "acme_url"},
      {reg_tunnel_server, "tunnel_server"},
      {reg_reg_grace, "reg_grace"},
      {reg_notify_count, "notify_count"},
  };
  for (const auto& n : named) EXPECT_EQ(to_std(get_registry_name(n.first)), n.second);
}

TEST_F(SettingsCatalogue, InitialisationWritesDefaultsAndKeepsTheKeptOnes) {
  for (int i = 0; i < registry_size; i++) set_registry_value(i, str("changed"));
  init_registry();
  for (const catalogue_row& row : expected_rows) {
    SCOPED_TRACE(row.name);
    bool kept = std::string(row.kind).find('k') != std::string::npos;
    EXPECT_EQ(to_std(read_registry_unchecked(row.index)), kept ? "changed" : row.default_value);
    EXPECT_EQ(to_std(get_registry_name(row.index)), row.name);
  }
  // Written again, the same defaults; the quotes of toheader_ua are part of it.
  init_registry();
  EXPECT_EQ(to_std(read_registry_unchecked(reg_toheader_ua)), "\"Grandstream HT*\"");
  EXPECT_EQ(to_std(read_registry_unchecked(reg_random)), "");
}

TEST_F(SettingsCatalogue, NameLookupIgnoresAsciiCaseOnly) {
  const std::pair<const char*, int> cases[] = {
      {"log_keep", 4},       {"LOG_KEEP", 4},    {"Log_kEeP", 4},      {"log_keep ", 423},
      {" log_keep", 423},    {"", 423},          {"log_kee", 423},     {"log_keepx", 423},
      {"random", 0},         {"NOTIFY_COUNT", 422}, {"finished", 423},  {"log-keep", 423},
      {"reg_grace", 412},    {"REG_GRACE", 412},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(find_registry_index(str(c.first)), c.second);
  }
  // Bytes outside ASCII are compared as they are, never folded.
  EXPECT_EQ(find_registry_index(from_std(std::string("log_k\xc3\x89" "ep"))), registry_no_index);
  EXPECT_EQ(find_registry_index(from_std(std::string("log_keep\0", 9))), registry_no_index);
  EXPECT_EQ(to_std(get_registry_name(registry_size)), "");
  EXPECT_EQ(to_std(get_registry_name(-1)), "");
  EXPECT_EQ(to_std(get_registry_default(registry_size)), "");
  EXPECT_FALSE(is_secret_setting(registry_size));
  EXPECT_FALSE(is_secret_setting(-1));
}

// Garbage names never match and never crash the lookup.
TEST_F(SettingsCatalogue, GarbageNamesAreUnknown) {
  uint32_t seed = 12345;
  for (int round = 0; round < 2000; round++) {
    std::string name;
    int n = static_cast<int>(seed % 40);
    for (int i = 0; i < n; i++) {
      seed = seed * 1103515245u + 12345u;
      name.push_back(static_cast<char>((seed >> 16) & 0xff));
    }
    seed = seed * 1103515245u + 12345u;
    int index = find_registry_index(from_std(name));
    if (index != registry_no_index) {
      EXPECT_TRUE(get_registry_name(index).equals_nocase(from_std(name)));
    }
  }
}

}  // namespace
