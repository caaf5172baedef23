// The catalogue: every table of the system with its kind, storage flags
// and columns in registration order. This is the one list of tables; the
// registration, the lookups by name and the restore clearing all walk it.
#include "db/schema/catalogue.h"

#include "db/schema/names.h"
#include "bus/setting_numbers.h"
#include "db/schema/tables.h"

const str tname_domains("domains");
const str tname_domain_alias("domain_alias");
const str tname_users("users");
const str tname_user_alias("user_alias");
const str tname_groups("groups");
const str tname_group_members("group_members");
const str tname_group_access("group_access");
const str tname_group_permissions("group_permissions");
const str tname_admins("admins");
const str tname_extensions("extensions");
const str tname_apptokens("apptokens");
const str tname_emails("emails");
const str tname_extlog("extlog");
const str tname_login("login");
const str tname_weblogin("weblogin");
const str tname_macs("macs");
const str tname_btmpl("btmpl");
const str tname_cells("cells");
const str tname_attendants("attendants");
const str tname_autocallback("autocallback");
const str tname_callingcards("callingcards");
const str tname_hunts("hunts");
const str tname_hoots("hoots");
const str tname_srvflags("srvflags");
const str tname_ivrnodes("ivrnodes");
const str tname_alerts("alerts");
const str tname_acds("acds");
const str tname_conferences("conferences");
const str tname_orbits("orbits");
const str tname_schedules("schedules");
const str tname_wipers("wipers");
const str tname_registrations("registrations");
const str tname_regidx("regidx");
const str tname_fcmregs("fcmregs");
const str tname_dial_plan("dial_plan");
const str tname_dial_plan_entry("dial_plan_entry");
const str tname_cobjs("cobjs");
const str tname_legs("legs");
const str tname_syncedcontacts("syncedcontacts");
const str tname_adrbook("adrbook");
const str tname_chat("chat");
const str tname_chist("chist");
const str tname_messages("messages");
const str tname_trunks("trunks");
const str tname_colines("colines");
const str tname_mohs("mohs");
const str tname_audiofiles("audiofiles");
const str tname_pnp_parms("pnp_parms");
const str tname_accesslist("accesslist");
const str tname_webpages("webpages");
const str tname_certificates("certificates");
const str tname_locations("locations");
const str tname_images("images");
const str tname_billcfg("billcfg");
const str tname_billdata("billdata");
const str tname_billcdr("billcdr");
const str tname_cdrt("cdrt");
const str tname_cdr("cdr");
const str tname_cdre("cdre");
const str tname_cdri("cdri");
const str tname_gstatm("gstatm");
const str tname_astatm("astatm");
const str tname_gstatw("gstatw");
const str tname_astatw("astatw");
const str tname_gstatd("gstatd");
const str tname_astatd("astatd");
const str tname_gstath("gstath");
const str tname_astath("astath");
const str tname_recs("recs");
const str tname_outbounds("outbounds");

const str col_domains_name("name");
const str col_domains_display("display");
const str col_domains_cfn_timeout("cfn_timeout");
const str col_domains_mb_timeout("mb_timeout");
const str col_domains_mb_size("mb_size");
const str col_domains_mb_pinsize("mb_pinsize");
const str col_domains_mb_enter_pin("mb_enter_pin");
const str col_domains_mb_min_dur("mb_min_dur");
const str col_domains_mb_offer_cell("mb_offer_cell");
const str col_domains_mb_policy("mb_policy");
const str col_domains_trust_callerid("trust_callerid");
const str col_domains_disa_cid("disa_cid");
const str col_domains_mb_prefix("mb_prefix");
const str col_domains_max_mb_duration("max_mb_duration");
const str col_domains_mb_compress("mb_compress");
const str col_domains_code_park("code_park");
const str col_domains_code_retrieve("code_retrieve");
const str col_domains_code_pickup("code_pickup");
const str col_domains_code_connect("code_connect");
const str col_domains_code_return("code_return");
const str col_domains_code_redial("code_redial");
const str col_domains_code_cfr("code_cfr");
const str col_domains_code_cfaa("code_cfaa");
const str col_domains_code_cfae("code_cfae");
const str col_domains_code_cfad("code_cfad");
const str col_domains_code_cfat("code_cfat");
const str col_domains_code_cfbe("code_cfbe");
const str col_domains_code_cfbd("code_cfbd");
const str col_domains_code_cfne("code_cfne");
const str col_domains_code_cfnd("code_cfnd");
const str col_domains_code_bcide("code_bcide");
const str col_domains_code_bcidd("code_bcidd");
const str col_domains_code_banoe("code_banoe");
const str col_domains_code_banod("code_banod");
const str col_domains_code_dnde("code_dnde");
const str col_domains_code_dndd("code_dndd");
const str col_domains_code_dndt("code_dndt");
const str col_domains_code_roomcleaned("code_roomcleaned");
const str col_domains_code_agent_login("code_agent_login");
const str col_domains_code_agent_logout("code_agent_logout");
const str col_domains_code_agent_toggle("code_agent_toggle");
const str col_domains_code_play_recs("code_play_recs");
const str col_domains_code_clrvm("code_clrvm");
const str col_domains_code_intercom("code_intercom");
const str col_domains_code_govm("code_govm");
const str col_domains_code_rec("code_rec");
const str col_domains_code_transfer("code_transfer");
const str col_domains_code_conf("code_conf");
const str col_domains_code_trace("code_trace");
const str col_domains_code_vme("code_vme");
const str col_domains_code_vmd("code_vmd");
const str col_domains_code_barge("code_barge");
const str col_domains_code_listen("code_listen");
const str col_domains_code_teach("code_teach");
const str col_domains_code_mixin("code_mixin");
const str col_domains_code_white("code_white");
const str col_domains_code_black("code_black");
const str col_domains_code_dnc("code_dnc");
const str col_domains_code_page("code_page");
const str col_domains_code_seize("code_seize");
const str col_domains_code_unseize("code_unseize");
const str col_domains_code_readvm("code_readvm");
const str col_domains_code_callcell("code_callcell");
const str col_domains_code_wakeup("code_wakeup");
const str col_domains_code_credit("code_credit");
const str col_domains_code_cleanup("code_cleanup");
const str col_domains_code_c1("code_c1");
const str col_domains_code_c2("code_c2");
const str col_domains_code_c3("code_c3");
const str col_domains_code_cm("code_cm");
const str col_domains_code_sa("code_sa");
const str col_domains_email_from("email_from");
const str col_domains_email_user("email_user");
const str col_domains_email_pass("email_pass");
const str col_domains_email_smtp("email_smtp");
const str col_domains_email_starttls("email_starttls");
const str col_domains_email_cdr("email_cdr");
const str col_domains_cdr_time("cdr_time");
const str col_domains_default_dialplan("default_dialplan");
const str col_domains_max_extensions("max_extensions");
const str col_domains_max_attendants("max_attendants");
const str col_domains_max_callingcards("max_callingcards");
const str col_domains_max_hunts("max_hunts");
const str col_domains_max_hoots("max_hoots");
const str col_domains_max_srvflags("max_srvflags");
const str col_domains_max_ivrnodes("max_ivrnodes");
const str col_domains_max_alerts("max_alerts");
const str col_domains_max_acds("max_acds");
const str col_domains_max_conferences("max_conferences");
const str col_domains_max_colines("max_colines");
const str col_domains_max_calls("max_calls");
const str col_domains_max_trunk_calls("max_trunk_calls");
const str col_domains_max_trunk_notify("max_trunk_notify");
const str col_domains_max_call_duration("max_call_duration");
const str col_domains_voice2text("voice2text");
const str col_domains_spamreject("spamreject");
const str col_domains_anonymous("anonymous");
const str col_domains_sms_enabled("sms_enabled");
const str col_domains_sms_ani("sms_ani");
const str col_domains_sms_provider("sms_provider");
const str col_domains_sms_username("sms_username");
const str col_domains_sms_password("sms_password");
const str col_domains_sms_recv_prefix("sms_recv_prefix");
const str col_domains_rec_enabled("rec_enabled");
const str col_domains_lastdigits("lastdigits");
const str col_domains_show_cell("show_cell");
const str col_domains_visible("visible");
const str col_domains_prov_proxy("prov_proxy");
const str col_domains_mailbox_escape("mailbox_escape");
const str col_domains_record_annoucement("record_annoucement");
const str col_domains_lang_audio("lang_audio");
const str col_domains_lang_patterns("lang_patterns");
const str col_domains_lang_tones("lang_tones");
const str col_domains_flag("flag");
const str col_domains_night("night");
const str col_domains_moh("moh");
const str col_domains_tz("tz");
const str col_domains_siptrans("siptrans");
const str col_domains_dp("dp");
const str col_domains_country_code("country_code");
const str col_domains_area_code("area_code");
const str col_domains_outbound_chars("outbound_chars");
const str col_domains_lang_web("lang_web");
const str col_domains_voicemail("voicemail");
const str col_domains_canon("canon");
const str col_domains_park_reminder("park_reminder");
const str col_domains_pickups("pickups");
const str col_domains_orbits("orbits");
const str col_domains_e911("e911");
const str col_domains_edest("edest");
const str col_domains_e911_emails("e911_emails");
const str col_domains_e911_ani("e911_ani");
const str col_domains_epage("epage");
const str col_domains_efile("efile");
const str col_domains_rec_hunt("rec_hunt");
const str col_domains_rec_acd("rec_acd");
const str col_domains_rec_extension("rec_extension");
const str col_domains_rec_internal("rec_internal");
const str col_domains_rec_external("rec_external");
const str col_domains_rec_911("rec_911");
const str col_domains_rec_custid("rec_custid");
const str col_domains_rec_siteid("rec_siteid");
const str col_domains_reset_dnd("reset_dnd");
const str col_domains_reset_hot("reset_hot");
const str col_domains_reset_block_cid("reset_block_cid");
const str col_domains_reboot_phones("reboot_phones");
const str col_domains_camp_enabled("camp_enabled");
const str col_domains_last_cmc("last_cmc");
const str col_domains_mailbox_call("mailbox_call");
const str col_domains_record_start("record_start");
const str col_domains_record_end("record_end");
const str col_domains_park_call("park_call");
const str col_domains_end_call("end_call");
const str col_domains_prov_user("prov_user");
const str col_domains_prov_pass("prov_pass");
const str col_domains_prov_pin("prov_pin");
const str col_domains_prov_lineup("prov_lineup");
const str col_domains_charge_beep("charge_beep");
const str col_domains_cdr_adr("cdr_adr");
const str col_domains_cdr_user("cdr_user");
const str col_domains_cdr_pass("cdr_pass");
const str col_domains_cdr_keep("cdr_keep");
const str col_domains_rec_keep("rec_keep");
const str col_domains_login_keep("login_keep");
const str col_domains_ani("ani");
const str col_domains_fani("fani");
const str col_domains_faxname("faxname");
const str col_domains_anipolicy("anipolicy");
const str col_domains_max_regs("max_regs");
const str col_domains_parm1("parm1");
const str col_domains_parm2("parm2");
const str col_domains_parm3("parm3");
const str col_domains_credit("credit");
const str col_domains_recharge("recharge");
const str col_domains_defaa("defaa");
const str col_domains_seven_digits("seven_digits");
const str col_domains_trback("trback");
const str col_domains_email_dom_black_call("email_dom_black_call");
const str col_domains_rb("rb");
const str col_domains_rbb("rbb");
const str col_domains_cmcmode("cmcmode");
const str col_domains_play_envelope("play_envelope");
const str col_domains_midnight_logout("midnight_logout");
const str col_domains_welcome_email("welcome_email");
const str col_domains_delete_alias("delete_alias");
const str col_domains_rec_message("rec_message");
const str col_domains_t38_switch("t38_switch");
const str col_domains_urc("urc");
const str col_domains_display_format("display_format");
const str col_domains_mb_fail_count("mb_fail_count");
const str col_domains_lync_address("lync_address");
const str col_domains_code_ob("code_ob");
const str col_domains_code_echo("code_echo");
const str col_domains_cdr_as_att("cdr_as_att");
const str col_domains_cdr_trunks("cdr_trunks");
const str col_domains_default_location("default_location");
const str col_domains_extn_pai("extn_pai");
const str col_domains_extn_ppi("extn_ppi");
const str col_domains_max_idle("max_idle");
const str col_domains_log_level("log_level");
const str col_domains_sms_adr("sms_adr");
const str col_domains_sms_method("sms_method");
const str col_domains_sms_header("sms_header");
const str col_domains_sms_body_voicemail("sms_body_voicemail");
const str col_domains_sms_body_other("sms_body_other");
const str col_domains_notification_url("notification_url");
const str col_domains_acturl_call("acturl_call");
const str col_domains_acturl_wakeupcall("acturl_wakeupcall");
const str col_domains_acturl_clearwakeup("acturl_clearwakeup");
const str col_domains_acturl_missedwakeup("acturl_missedwakeup");
const str col_domains_wakeup_fail_email("wakeup_fail_email");
const str col_domains_acturl_dnd("acturl_dnd");
const str col_domains_acturl_cleardnd("acturl_cleardnd");
const str col_domains_acturl_roomcleaned("acturl_roomcleaned");
const str col_domains_acturl_emergency("acturl_emergency");
const str col_domains_acturl_newcall("acturl_newcall");
const str col_domains_acturl_connect("acturl_connect");
const str col_domains_acturl_mailbox("acturl_mailbox");
const str col_domains_uhll_adr("uhll_adr");
const str col_domains_uhll_dmm("uhll_dmm");
const str col_domains_uhll_type("uhll_type");
const str col_domains_uhll_call_charge("uhll_call_charge");
const str col_domains_uhll_maid_code("uhll_maid_code");
const str col_domains_uhll_dnd("uhll_dnd");
const str col_domains_room2room("room2room");
const str col_domains_roomrec("roomrec");
const str col_domains_roomdp0("roomdp0");
const str col_domains_roomdp1("roomdp1");
const str col_domains_billing_start("billing_start");
const str col_domains_bill_customer("bill_customer");
const str col_domains_bill_admin("bill_admin");
const str col_domains_bill_data("bill_data");
const str col_domains_bill_plan("bill_plan");
const str col_domains_msggrp("msggrp");
const str col_domains_msgpre("msgpre");
const str col_domains_callclassroom("callclassroom");
const str col_domains_dndflag("dndflag");
const str col_domains_dnd_duration("dnd_duration");
const str col_domains_anonymous_spam_score("anonymous_spam_score");
const str col_domains_score_found("score_found");
const str col_domains_score_not_found("score_not_found");
const str col_domains_adrbook_pref("adrbook_pref");
const str col_domains_include_local("include_local");
const str col_domains_appexts("appexts");
const str col_domains_appcalls("appcalls");
const str col_domains_spam_threshold("spam_threshold");
const str col_domains_hubspot_api_key("hubspot_api_key");
const str col_domains_hubspot_settings("hubspot_settings");
const str col_domains_csta_username("csta_username");
const str col_domains_csta_password("csta_password");
const str col_domains_csta_address("csta_address");
const str col_domains_acme_id("acme_id");
const str col_domains_google_signin_id("google_signin_id");
const str col_domains_ignore_star_cdr("ignore_star_cdr");
const str col_domains_google_client_id("google_client_id");
const str col_domains_google_client_secret("google_client_secret");
const str col_domains_cp_group("cp_group");
const str col_domains_assign_to_acd("assign_to_acd");
const str col_domains_crm_system("crm_system");
const str col_domains_crm_public("crm_public");
const str col_domains_crm_secret("crm_secret");
const str col_domains_cell_night("cell_night");
const str col_domains_hours_mon("hours_mon");
const str col_domains_hours_tue("hours_tue");
const str col_domains_hours_wed("hours_wed");
const str col_domains_hours_thu("hours_thu");
const str col_domains_hours_fri("hours_fri");
const str col_domains_hours_sat("hours_sat");
const str col_domains_hours_sun("hours_sun");
const str col_domains_hours_holiday("hours_holiday");
const str col_domain_alias_domain("domain");
const str col_domain_alias_name("name");
const str col_users_alias("alias");
const str col_users_domain("domain");
const str col_users_type("type");
const str col_users_id("id");
const str col_users_disabled("disabled");
const str col_users_ename("ename");
const str col_users_dialog_state("dialog_state");
const str col_users_dialog_version("dialog_version");
const str col_users_dial_plan("dial_plan");
const str col_users_param1("param1");
const str col_users_param2("param2");
const str col_users_param3("param3");
const str col_users_epid("epid");
const str col_users_ani("ani");
const str col_users_acdani("acdani");
const str col_users_sani("sani");
const str col_users_fani("fani");
const str col_users_email_cdr("email_cdr");
const str col_users_credit("credit");
const str col_users_rf("rf");
const str col_users_rb("rb");
const str col_users_cdr_time("cdr_time");
const str col_users_cdr_as_att("cdr_as_att");
const str col_users_max_cdrs("max_cdrs");
const str col_users_max_call_duration("max_call_duration");
const str col_users_location("location");
const str col_users_visible("visible");
const str col_users_view_settings("view_settings");
const str col_users_anonymous_spam_score("anonymous_spam_score");
const str col_users_spam_threshold("spam_threshold");
const str col_users_acturl_call("acturl_call");
const str col_users_acturl_wakeupcall("acturl_wakeupcall");
const str col_users_acturl_clearwakeup("acturl_clearwakeup");
const str col_users_acturl_missedwakeup("acturl_missedwakeup");
const str col_users_acturl_dnd("acturl_dnd");
const str col_users_acturl_cleardnd("acturl_cleardnd");
const str col_users_acturl_roomcleaned("acturl_roomcleaned");
const str col_users_acturl_emergency("acturl_emergency");
const str col_users_acturl_newcall("acturl_newcall");
const str col_users_acturl_connect("acturl_connect");
const str col_users_acturl_mailbox("acturl_mailbox");
const str col_users_oauth_list("oauth_list");
const str col_users_google_calendar("google_calendar");
const str col_users_department("department");
const str col_users_building("building");
const str col_user_alias_user("user");
const str col_user_alias_domain("domain");
const str col_user_alias_name("name");
const str col_user_alias_display("display");
const str col_user_alias_text("text");
const str col_user_alias_wav("wav");
const str col_user_alias_comment("comment");
const str col_user_alias_type("type");
const str col_user_alias_trunk("trunk");
const str col_groups_name("name");
const str col_groups_domain("domain");
const str col_groups_owner("owner");
const str col_groups_data("data");
const str col_groups_scope("scope");
const str col_group_members_ref("ref");
const str col_group_members_user("user");
const str col_group_members_sort("sort");
const str col_group_access_ref("ref");
const str col_group_access_user("user");
const str col_group_permissions_ref("ref");
const str col_group_permissions_name("name");
const str col_admins_name("name");
const str col_admins_domain("domain");
const str col_admins_password("password");
const str col_admins_email("email");
const str col_admins_phone("phone");
const str col_admins_adr("adr");
const str col_extensions_password("password");
const str col_extensions_web_pass("web_pass");
const str col_extensions_sip_hist("sip_hist");
const str col_extensions_web_hist("web_hist");
const str col_extensions_web_recover("web_recover");
const str col_extensions_ldap_pass("ldap_pass");
const str col_extensions_app_pass("app_pass");
const str col_extensions_dial_plan("dial_plan");
const str col_extensions_first_name("first_name");
const str col_extensions_display_name("display_name");
const str col_extensions_auth_adr("auth_adr");
const str col_extensions_mb_enable("mb_enable");
const str col_extensions_mb_timeout("mb_timeout");
const str col_extensions_mb_pin("mb_pin");
const str col_extensions_mb_size("mb_size");
const str col_extensions_mb_offer_cell("mb_offer_cell");
const str col_extensions_mb_policy("mb_policy");
const str col_extensions_fax("fax");
const str col_extensions_faxname("faxname");
const str col_extensions_t38_switch("t38_switch");
const str col_extensions_mb_play_env("mb_play_env");
const str col_extensions_email_address("email_address");
const str col_extensions_email_recadr("email_recadr");
const str col_extensions_email_vmail("email_vmail");
const str col_extensions_vmail_option("vmail_option");
const str col_extensions_email_missed("email_missed");
const str col_extensions_email_mb_full("email_mb_full");
const str col_extensions_email_all("email_all");
const str col_extensions_email_status("email_status");
const str col_extensions_email_black_call("email_black_call");
const str col_extensions_block_cid("block_cid");
const str col_extensions_anonymous("anonymous");
const str col_extensions_cfr("cfr");
const str col_extensions_cfa("cfa");
const str col_extensions_cfa_times("cfa_times");
const str col_extensions_cfa_numbers("cfa_numbers");
const str col_extensions_cfb("cfb");
const str col_extensions_cfb_times("cfb_times");
const str col_extensions_cfb_numbers("cfb_numbers");
const str col_extensions_bob("bob");
const str col_extensions_cfn("cfn");
const str col_extensions_cfn_timeout("cfn_timeout");
const str col_extensions_cfn_times("cfn_times");
const str col_extensions_cfn_numbers("cfn_numbers");
const str col_extensions_cfd("cfd");
const str col_extensions_hunt("hunt");
const str col_extensions_hunt_condition("hunt_condition");
const str col_extensions_loggedout("loggedout");
const str col_extensions_dnd("dnd");
const str col_extensions_dnd_reason("dnd_reason");
const str col_extensions_dnd_duration("dnd_duration");
const str col_extensions_dnd_expiry("dnd_expiry");
const str col_extensions_dndflag("dndflag");
const str col_extensions_vm_indicator("vm_indicator");
const str col_extensions_ua_type("ua_type");
const str col_extensions_name_use("name_use");
const str col_extensions_name_aa("name_aa");
const str col_extensions_personal("personal");
const str col_extensions_personal_greetings("personal_greetings");
const str col_extensions_record_annoucement("record_annoucement");
const str col_extensions_call_return("call_return");
const str col_extensions_call_redial("call_redial");
const str col_extensions_callback("callback");
const str col_extensions_mailbox_access("mailbox_access");
const str col_extensions_delcopies("delcopies");
const str col_extensions_log_register("log_register");
const str col_extensions_rec_extension("rec_extension");
const str col_extensions_rec_internal("rec_internal");
const str col_extensions_rec_external("rec_external");
const str col_extensions_rec_911("rec_911");
const str col_extensions_avail("avail");
const str col_extensions_tz("tz");
const str col_extensions_siptrans("siptrans");
const str col_extensions_lang_web("lang_web");
const str col_extensions_lang_audio("lang_audio");
const str col_extensions_lines("lines");
const str col_extensions_cw("cw");
const str col_extensions_cell_dis("cell_dis");
const str col_extensions_cell_in("cell_in");
const str col_extensions_sms_enabled("sms_enabled");
const str col_extensions_cell_mwi("cell_mwi");
const str col_extensions_cell_retries("cell_retries");
const str col_extensions_cell_pause("cell_pause");
const str col_extensions_super_mwi("super_mwi");
const str col_extensions_super_number("super_number");
const str col_extensions_super_number2("super_number2");
const str col_extensions_super_number3("super_number3");
const str col_extensions_super_number4("super_number4");
const str col_extensions_super_number5("super_number5");
const str col_extensions_super_retries("super_retries");
const str col_extensions_super_retries2("super_retries2");
const str col_extensions_super_retries3("super_retries3");
const str col_extensions_super_retries4("super_retries4");
const str col_extensions_super_retries5("super_retries5");
const str col_extensions_super_pause("super_pause");
const str col_extensions_super_pause2("super_pause2");
const str col_extensions_super_pause3("super_pause3");
const str col_extensions_super_pause4("super_pause4");
const str col_extensions_super_pause5("super_pause5");
const str col_extensions_cell_time("cell_time");
const str col_extensions_cell_night("cell_night");
const str col_extensions_cell_hunt("cell_hunt");
const str col_extensions_cell_acd("cell_acd");
const str col_extensions_cell_conn("cell_conn");
const str col_extensions_cell_c2d("cell_c2d");
const str col_extensions_cell_never("cell_never");
const str col_extensions_cell_always("cell_always");
const str col_extensions_pound2("pound2");
const str col_extensions_hours_mon("hours_mon");
const str col_extensions_hours_tue("hours_tue");
const str col_extensions_hours_wed("hours_wed");
const str col_extensions_hours_thu("hours_thu");
const str col_extensions_hours_fri("hours_fri");
const str col_extensions_hours_sat("hours_sat");
const str col_extensions_hours_sun("hours_sun");
const str col_extensions_hours_holiday("hours_holiday");
const str col_extensions_picture("picture");
const str col_extensions_tagline("tagline");
const str col_extensions_codecs("codecs");
const str col_extensions_pcap("pcap");
const str col_extensions_syslog("syslog");
const str col_extensions_mailbox_escape("mailbox_escape");
const str col_extensions_mailbox_escape9("mailbox_escape9");
const str col_extensions_profile("profile");
const str col_extensions_pnp_open("pnp_open");
const str col_extensions_orbits("orbits");
const str col_extensions_pickups("pickups");
const str col_extensions_active_calls("active_calls");
const str col_extensions_edest("edest");
const str col_extensions_eani("eani");
const str col_extensions_wakeup("wakeup");
const str col_extensions_checked_in("checked_in");
const str col_extensions_access_level("access_level");
const str col_extensions_showacd("showacd");
const str col_extensions_max_regs("max_regs");
const str col_extensions_adrbook_pref("adrbook_pref");
const str col_extensions_include_local("include_local");
const str col_extensions_position("position");
const str col_extensions_no_vpa("no_vpa");
const str col_extensions_from_header("from_header");
const str col_extensions_cell_callback("cell_callback");
const str col_extensions_cell_callback_dest("cell_callback_dest");
const str col_extensions_door_url("door_url");
const str col_extensions_use_acd_dp("use_acd_dp");
const str col_extensions_num_acds("num_acds");
const str col_extensions_wakeup_fail_email("wakeup_fail_email");
const str col_extensions_mailbox_group("mailbox_group");
const str col_extensions_moh("moh");
const str col_extensions_melody("melody");
const str col_extensions_lastcall("lastcall");
const str col_extensions_total_reg("total_reg");
const str col_extensions_lync_username("lync_username");
const str col_extensions_lync_authname("lync_authname");
const str col_extensions_lync_password("lync_password");
const str col_extensions_lync_uuid("lync_uuid");
const str col_extensions_extcall("extcall");
const str col_extensions_extts("extts");
const str col_extensions_euse("euse");
const str col_extensions_actsync_username("actsync_username");
const str col_extensions_actsync_password("actsync_password");
const str col_extensions_actsync_address("actsync_address");
const str col_extensions_actsync_cert("actsync_cert");
const str col_extensions_actsync_calendar("actsync_calendar");
const str col_extensions_actsync_room("actsync_room");
const str col_extensions_actsync_timer("actsync_timer");
const str col_extensions_carddav_email("carddav_email");
const str col_extensions_xmpp_adr("xmpp_adr");
const str col_extensions_wrtc_register("wrtc_register");
const str col_extensions_crm_username("crm_username");
const str col_extensions_crm_password("crm_password");
const str col_extensions_crm_address("crm_address");
const str col_extensions_crm_type("crm_type");
const str col_extensions_ui_data("ui_data");
const str col_extensions_counterpath("counterpath");
const str col_extensions_cp_group("cp_group");
const str col_extensions_cp_servicelevel("cp_servicelevel");
const str col_extensions_zoiper("zoiper");
const str col_extensions_score_found("score_found");
const str col_extensions_score_not_found("score_not_found");
const str col_extensions_disable_cell("disable_cell");
const str col_extensions_disable_app("disable_app");
const str col_extensions_disable_voip("disable_voip");
const str col_extensions_voice2text("voice2text");
const str col_extensions_appexts("appexts");
const str col_extensions_appcalls("appcalls");
const str col_apptokens_token("token");
const str col_apptokens_user("user");
const str col_apptokens_expires("expires");
const str col_emails_adr("adr");
const str col_emails_body("body");
const str col_emails_retry("retry");
const str col_emails_domain("domain");
const str col_emails_to("to");
const str col_emails_addresses("addresses");
const str col_emails_header("header");
const str col_extlog_u("u");
const str col_extlog_t("t");
const str col_extlog_a("a");
const str col_extlog_w("w");
const str col_extlog_m("m");
const str col_login_e("e");
const str col_login_g("g");
const str col_login_t("t");
const str col_login_a("a");
const str col_login_r("r");
const str col_weblogin_account("account");
const str col_weblogin_domain("domain");
const str col_weblogin_url("url");
const str col_weblogin_address("address");
const str col_weblogin_stamp("stamp");
const str col_weblogin_failures("failures");
const str col_weblogin_success("success");
const str col_weblogin_ua("ua");
const str col_macs_adr("adr");
const str col_macs_macpin("macpin");
const str col_macs_domain("domain");
const str col_macs_user("user");
const str col_macs_pass("pass");
const str col_macs_buttons("buttons");
const str col_macs_templ("templ");
const str col_macs_vendor("vendor");
const str col_macs_model("model");
const str col_macs_version("version");
const str col_macs_check_sync("check-sync");
const str col_macs_rps("rps");
const str col_btmpl_name("name");
const str col_btmpl_domain("domain");
const str col_btmpl_buttons("buttons");
const str col_btmpl_models("models");
const str col_btmpl_defaults("defaults");
const str col_cells_number("number");
const str col_cells_user("user");
const str col_cells_out("out");
const str col_attendants_wavfile("wavfile");
const str col_attendants_wf1("wf1");
const str col_attendants_wf2("wf2");
const str col_attendants_wf3("wf3");
const str col_attendants_wf4("wf4");
const str col_attendants_wf5("wf5");
const str col_attendants_wc1("wc1");
const str col_attendants_wc2("wc2");
const str col_attendants_wc3("wc3");
const str col_attendants_wc4("wc4");
const str col_attendants_wc5("wc5");
const str col_attendants_flag("flag");
const str col_attendants_night("night");
const str col_attendants_timeout("timeout");
const str col_attendants_operator("operator");
const str col_attendants_name_trigger("name_trigger");
const str col_attendants_min_digits("min_digits");
const str col_attendants_first_lang("first_lang");
const str col_attendants_second_lang("second_lang");
const str col_attendants_code_0("code_0");
const str col_attendants_code_1("code_1");
const str col_attendants_code_2("code_2");
const str col_attendants_code_3("code_3");
const str col_attendants_code_4("code_4");
const str col_attendants_code_5("code_5");
const str col_attendants_code_6("code_6");
const str col_attendants_code_7("code_7");
const str col_attendants_code_8("code_8");
const str col_attendants_code_9("code_9");
const str col_attendants_input_0("input_0");
const str col_attendants_input_1("input_1");
const str col_attendants_input_2("input_2");
const str col_attendants_input_3("input_3");
const str col_attendants_input_4("input_4");
const str col_attendants_input_5("input_5");
const str col_attendants_input_6("input_6");
const str col_attendants_input_7("input_7");
const str col_attendants_input_8("input_8");
const str col_attendants_input_9("input_9");
const str col_attendants_prompt_0("prompt_0");
const str col_attendants_prompt_1("prompt_1");
const str col_attendants_prompt_2("prompt_2");
const str col_attendants_prompt_3("prompt_3");
const str col_attendants_prompt_4("prompt_4");
const str col_attendants_prompt_5("prompt_5");
const str col_attendants_prompt_6("prompt_6");
const str col_attendants_prompt_7("prompt_7");
const str col_attendants_prompt_8("prompt_8");
const str col_attendants_prompt_9("prompt_9");
const str col_attendants_def_gap("def_gap");
const str col_attendants_gap_0("gap_0");
const str col_attendants_gap_1("gap_1");
const str col_attendants_gap_2("gap_2");
const str col_attendants_gap_3("gap_3");
const str col_attendants_gap_4("gap_4");
const str col_attendants_gap_5("gap_5");
const str col_attendants_gap_6("gap_6");
const str col_attendants_gap_7("gap_7");
const str col_attendants_gap_8("gap_8");
const str col_attendants_gap_9("gap_9");
const str col_attendants_completion("completion");
const str col_attendants_action("action");
const str col_attendants_parameter("parameter");
const str col_attendants_record_code("record_code");
const str col_attendants_record_ext("record_ext");
const str col_attendants_verify("verify");
const str col_attendants_hangup("hangup");
const str col_attendants_display("display");
const str col_attendants_se("se");
const str col_attendants_sd("sd");
const str col_attendants_sl("sl");
const str col_attendants_answer_wait("answer_wait");
const str col_attendants_welcome_loop("welcome_loop");
const str col_attendants_special_key("special_key");
const str col_attendants_play_def("play_def");
const str col_attendants_def_file("def_file");
const str col_attendants_name_confirm("name_confirm");
const str col_attendants_moh("moh");
const str col_attendants_muting("muting");
const str col_attendants_from_header("from_header");
const str col_attendants_att_vpa("att_vpa");
const str col_attendants_anonymous_dest("anonymous_dest");
const str col_attendants_announce("announce");
const str col_attendants_digit_timeout("digit_timeout");
const str col_autocallback_fuser("fuser");
const str col_autocallback_tuser("tuser");
const str col_autocallback_number("number");
const str col_autocallback_ts("ts");
const str col_autocallback_active("active");
const str col_callingcards_display("display");
const str col_callingcards_block_cid("block_cid");
const str col_callingcards_num_id("num_id");
const str col_callingcards_intern("intern");
const str col_callingcards_callback("callback");
const str col_callingcards_balthres("balthres");
const str col_callingcards_autodial("autodial");
const str col_hunts_st1_ext("st1_ext");
const str col_hunts_st1_dur("st1_dur");
const str col_hunts_st1_miss("st1_miss");
const str col_hunts_st2_ext("st2_ext");
const str col_hunts_st2_dur("st2_dur");
const str col_hunts_st2_miss("st2_miss");
const str col_hunts_st3_ext("st3_ext");
const str col_hunts_st3_dur("st3_dur");
const str col_hunts_st3_miss("st3_miss");
const str col_hunts_st4_ext("st4_ext");
const str col_hunts_melody("melody");
const str col_hunts_from_header("from_header");
const str col_hunts_display("display");
const str col_hunts_flag("flag");
const str col_hunts_night("night");
const str col_hunts_rec("rec");
const str col_hunts_moh("moh");
const str col_hunts_conn_sym("conn_sym");
const str col_hunts_ncf("ncf");
const str col_hunts_hunt_anonymous_dest("hunt_anonymous_dest");
const str col_hunts_email("email");
const str col_hunts_connect("connect");
const str col_hunts_crm_account("crm_account");
const str col_hunts_ext_blink("ext_blink");
const str col_hunts_algo("algo");
const str col_hunts_state("state");
const str col_hunts_fra("fra");
const str col_hunts_allow_redirect("allow_redirect");
const str col_hunts_announce("announce");
const str col_hoots_ext("ext");
const str col_hoots_display("display");
const str col_hoots_mode("mode");
const str col_hoots_ip("ip");
const str col_hoots_codec("codec");
const str col_hoots_record("record");
const str col_hoots_playback("playback");
const str col_hoots_wavfile("wavfile");
const str col_hoots_announce("announce");
const str col_hoots_p2p("p2p");
const str col_hoots_email("email");
const str col_hoots_emailstart("emailstart");
const str col_hoots_transfer("transfer");
const str col_hoots_start_page_audio("start_page_audio");
const str col_hoots_end_page_audio("end_page_audio");
const str col_hoots_acturl_settings("acturl_settings");
const str col_hoots_call_mode("call_mode");
const str col_hoots_call_first("call_first");
const str col_srvflags_state("state");
const str col_srvflags_last("last");
const str col_srvflags_display("display");
const str col_srvflags_allow_ext("allow_ext");
const str col_srvflags_pin("pin");
const str col_srvflags_mode("mode");
const str col_srvflags_invert("invert");
const str col_srvflags_mon("mon");
const str col_srvflags_tue("tue");
const str col_srvflags_wed("wed");
const str col_srvflags_thu("thu");
const str col_srvflags_fri("fri");
const str col_srvflags_sat("sat");
const str col_srvflags_sun("sun");
const str col_srvflags_holiday("holiday");
const str col_srvflags_hol("hol");
const str col_srvflags_sound("sound");
const str col_srvflags_today("today");
const str col_srvflags_tz("tz");
const str col_srvflags_page("page");
const str col_srvflags_audio1("audio1");
const str col_srvflags_audio2("audio2");
const str col_ivrnodes_wavfile("wavfile");
const str col_ivrnodes_match("match");
const str col_ivrnodes_match_from("match_from");
const str col_ivrnodes_match_to("match_to");
const str col_ivrnodes_soap_uri("soap_uri");
const str col_ivrnodes_display("display");
const str col_ivrnodes_timeout("timeout");
const str col_ivrnodes_mute("mute");
const str col_ivrnodes_language("language");
const str col_ivrnodes_acturl_settings("acturl_settings");
const str col_ivrnodes_acturl_regex("acturl_regex");
const str col_ivrnodes_csta("csta");
const str col_ivrnodes_rec("rec");
const str col_alerts_name("name");
const str col_acds_wavfile0("wavfile0");
const str col_acds_wavfile1("wavfile1");
const str col_acds_wavfile2("wavfile2");
const str col_acds_wavfile3("wavfile3");
const str col_acds_wavfile4("wavfile4");
const str col_acds_wavfile5("wavfile5");
const str col_acds_wavfile6("wavfile6");
const str col_acds_wavfile7("wavfile7");
const str col_acds_wavfile8("wavfile8");
const str col_acds_wavfile9("wavfile9");
const str col_acds_flag0("flag0");
const str col_acds_flag1("flag1");
const str col_acds_flag2("flag2");
const str col_acds_flag3("flag3");
const str col_acds_flag4("flag4");
const str col_acds_flag5("flag5");
const str col_acds_flag6("flag6");
const str col_acds_flag7("flag7");
const str col_acds_flag8("flag8");
const str col_acds_flag9("flag9");
const str col_acds_cond1("cond1");
const str col_acds_cond2("cond2");
const str col_acds_cond3("cond3");
const str col_acds_cond4("cond4");
const str col_acds_cond5("cond5");
const str col_acds_parm1("parm1");
const str col_acds_parm2("parm2");
const str col_acds_parm3("parm3");
const str col_acds_parm4("parm4");
const str col_acds_parm5("parm5");
const str col_acds_color1("color1");
const str col_acds_color2("color2");
const str col_acds_color3("color3");
const str col_acds_color4("color4");
const str col_acds_color5("color5");
const str col_acds_all_agents("all_agents");
const str col_acds_pool1("pool1");
const str col_acds_pool2("pool2");
const str col_acds_pool3("pool3");
const str col_acds_pool4("pool4");
const str col_acds_pool5("pool5");
const str col_acds_gap_time("gap_time");
const str col_acds_ignore_login("ignore_login");
const str col_acds_distribution("distribution");
const str col_acds_recover_time("recover_time");
const str col_acds_melody("melody");
const str col_acds_ecf("ecf");
const str col_acds_ecc("ecc");
const str col_acds_im("im");
const str col_acds_timeout("timeout");
const str col_acds_redirect("redirect");
const str col_acds_act0("act0");
const str col_acds_act1("act1");
const str col_acds_act2("act2");
const str col_acds_act3("act3");
const str col_acds_act4("act4");
const str col_acds_act5("act5");
const str col_acds_act6("act6");
const str col_acds_act7("act7");
const str col_acds_act8("act8");
const str col_acds_act9("act9");
const str col_acds_key0("key0");
const str col_acds_key1("key1");
const str col_acds_key2("key2");
const str col_acds_key3("key3");
const str col_acds_key4("key4");
const str col_acds_key5("key5");
const str col_acds_key6("key6");
const str col_acds_key7("key7");
const str col_acds_key8("key8");
const str col_acds_key9("key9");
const str col_acds_keyf("keyf");
const str col_acds_flag("flag");
const str col_acds_night("night");
const str col_acds_speed_limit("speed_limit");
const str col_acds_last_state("last_state");
const str col_acds_from_header("from_header");
const str col_acds_display("display");
const str col_acds_algorithm("algorithm");
const str col_acds_ipos("ipos");
const str col_acds_delay("delay");
const str col_acds_usage("usage");
const str col_acds_jump("jump");
const str col_acds_contyp("contyp");
const str col_acds_wait_time("wait_time");
const str col_acds_wait_dest("wait_dest");
const str col_acds_acd_anonymous_dest("acd_anonymous_dest");
const str col_acds_moh("moh");
const str col_acds_ringback("ringback");
const str col_acds_add_cmc("add_cmc");
const str col_acds_add_adr("add_adr");
const str col_acds_last_adr("last_adr");
const str col_acds_offer_callback("offer_callback");
const str col_acds_announce_callback("announce_callback");
const str col_acds_callback_dialplan("callback_dialplan");
const str col_acds_minstaff("minstaff");
const str col_acds_rec("rec");
const str col_acds_policy("policy");
const str col_acds_readpos("readpos");
const str col_acds_posthres("posthres");
const str col_acds_readrec("readrec");
const str col_acds_readwait("readwait");
const str col_acds_lastwait("lastwait");
const str col_acds_autologout("autologout");
const str col_acds_prio("prio");
const str col_acds_maxcall("maxcall");
const str col_acds_multicall("multicall");
const str col_acds_parallel_ring("parallel_ring");
const str col_acds_soap_welcome("soap_welcome");
const str col_acds_muting("muting");
const str col_acds_ncf("ncf");
const str col_acds_max_call_action("max_call_action");
const str col_acds_max_call_dest("max_call_dest");
const str col_acds_connect("connect");
const str col_acds_hangup_policy("hangup_policy");
const str col_acds_wuc("wuc");
const str col_acds_callup("callup");
const str col_acds_cudis("cudis");
const str col_acds_cuma("cuma");
const str col_acds_cumw("cumw");
const str col_acds_cumt("cumt");
const str col_acds_cuto("cuto");
const str col_acds_cuco("cuco");
const str col_acds_cugap("cugap");
const str col_acds_crm_account("crm_account");
const str col_acds_ext_blink("ext_blink");
const str col_acds_missed_duration("missed_duration");
const str col_acds_add_missed("add_missed");
const str col_acds_change_callerid("change_callerid");
const str col_acds_midnight_logout("midnight_logout");
const str col_acds_rate_method("rate_method");
const str col_acds_rate_trigger("rate_trigger");
const str col_acds_rate_redirect("rate_redirect");
const str col_acds_allow_redirect("allow_redirect");
const str col_acds_announce("announce");
const str col_conferences_name("name");
const str col_conferences_type("type");
const str col_conferences_pin("pin");
const str col_conferences_upin("upin");
const str col_conferences_length("length");
const str col_conferences_intro("intro");
const str col_conferences_language("language");
const str col_conferences_moh("moh");
const str col_conferences_numbers("numbers");
const str col_conferences_limit("limit");
const str col_conferences_conflangs("conflangs");
const str col_conferences_mod_enter("mod_enter");
const str col_conferences_mod_exit("mod_exit");
const str col_conferences_record("record");
const str col_conferences_compress("compress");
const str col_orbits_name("name");
const str col_orbits_moh("moh");
const str col_orbits_reminder("reminder");
const str col_orbits_destination("destination");
const str col_orbits_msg("msg");
const str col_schedules_id("id");
const str col_schedules_name("name");
const str col_schedules_upin("upin");
const str col_schedules_mpin("mpin");
const str col_schedules_start("start");
const str col_schedules_end("end");
const str col_schedules_moderator("moderator");
const str col_schedules_emails("emails");
const str col_schedules_numbers("numbers");
const str col_schedules_record("record");
const str col_schedules_mod_enter("mod_enter");
const str col_schedules_mod_exit("mod_exit");
const str col_schedules_initiate_call("initiate_call");
const str col_schedules_status("status");
const str col_wipers_context("context");
const str col_wipers_name("name");
const str col_wipers_info("info");
const str col_wipers_domain("domain");
const str col_registrations_domain("domain");
const str col_registrations_from("from");
const str col_registrations_to("to");
const str col_registrations_fuser("fuser");
const str col_registrations_tuser("tuser");
const str col_registrations_start("start");
const str col_registrations_accounted("accounted");
const str col_registrations_date("date");
const str col_registrations_ad("ad");
const str col_registrations_contact("contact");
const str col_registrations_instance("instance");
const str col_registrations_callid("callid");
const str col_registrations_event("event");
const str col_registrations_parameter("parameter");
const str col_registrations_www("www");
const str col_registrations_user_agent("user_agent");
const str col_registrations_adr("adr");
const str col_registrations_socket("socket");
const str col_registrations_body("body");
const str col_registrations_ct("ct");
const str col_registrations_un("un");
const str col_regidx_user("user");
const str col_regidx_reg("reg");
const str col_regidx_event("event");
const str col_fcmregs_token("token");
const str col_fcmregs_ref("ref");
const str col_fcmregs_device("device");
const str col_fcmregs_ts("ts");
const str col_fcmregs_domain("domain");
const str col_fcmregs_user("user");
const str col_fcmregs_ua("ua");
const str col_dial_plan_name("name");
const str col_dial_plan_domain("domain");
const str col_dial_plan_global("global");
const str col_dial_plan_dnc("dnc");
const str col_dial_plan_glob("glob");
const str col_dial_plan_starcodes("starcodes");
const str col_dial_plan_internal("internal");
const str col_dial_plan_entry_id("id");
const str col_dial_plan_entry_preference("preference");
const str col_dial_plan_entry_trunk("trunk");
const str col_dial_plan_entry_pattern("pattern");
const str col_dial_plan_entry_replacement("replacement");
const str col_dial_plan_entry_cmc("cmc");
const str col_dial_plan_entry_sf("sf");
const str col_dial_plan_entry_dis("dis");
const str col_cobjs_id("id");
const str col_cobjs_leg("leg");
const str col_cobjs_ofrom("ofrom");
const str col_cobjs_oto("oto");
const str col_cobjs_from("from");
const str col_cobjs_to("to");
const str col_cobjs_t0("t0");
const str col_cobjs_t1("t1");
const str col_cobjs_sc("sc");
const str col_cobjs_ss("ss");
const str col_cobjs_st("st");
const str col_cobjs_ds("ds");
const str col_cobjs_dw("dw");
const str col_cobjs_dr("dr");
const str col_cobjs_dt("dt");
const str col_cobjs_hs("hs");
const str col_cobjs_dh("dh");
const str col_cobjs_tr("tr");
const str col_cobjs_state("state");
const str col_cobjs_type("type");
const str col_cobjs_is("is");
const str col_cobjs_if("if");
const str col_cobjs_i1("i1");
const str col_cobjs_i2("i2");
const str col_cobjs_i3("i3");
const str col_cobjs_i4("i4");
const str col_cobjs_i5("i5");
const str col_cobjs_i6("i6");
const str col_cobjs_i7("i7");
const str col_cobjs_i8("i8");
const str col_cobjs_iu("iu");
const str col_cobjs_il("il");
const str col_cobjs_ia("ia");
const str col_cobjs_domain("domain");
const str col_cobjs_clip("clip");
const str col_cobjs_flag("flag");
const str col_cobjs_lang("lang");
const str col_cobjs_diversion("diversion");
const str col_cobjs_loop("loop");
const str col_cobjs_cmc("cmc");
const str col_cobjs_priority("priority");
const str col_cobjs_tp("tp");
const str col_cobjs_cdrid("cdrid");
const str col_cobjs_dialplan("dialplan");
const str col_cobjs_history("history");
const str col_cobjs_wuc("wuc");
const str col_cobjs_score("score");
const str col_cobjs_pcap("pcap");
const str col_cobjs_dtmf("dtmf");
const str col_cobjs_missed("missed");
const str col_cobjs_rating("rating");
const str col_cobjs_referred_by("referred_by");
const str col_cobjs_melody("melody");
const str col_cobjs_nolog("nolog");
const str col_legs_ref("ref");
const str col_legs_id("id");
const str col_legs_domain("domain");
const str col_legs_cid("cid");
const str col_legs_ext("ext");
const str col_legs_trunk("trunk");
const str col_legs_reg("reg");
const str col_legs_inbound("inbound");
const str col_legs_from("from");
const str col_legs_to("to");
const str col_legs_ppi("ppi");
const str col_legs_pai("pai");
const str col_legs_rpi("rpi");
const str col_legs_state("state");
const str col_legs_prevstate("prevstate");
const str col_legs_code("code");
const str col_legs_start("start");
const str col_legs_ring("ring");
const str col_legs_connect("connect");
const str col_legs_stamp("stamp");
const str col_legs_last("last");
const str col_legs_dtmfhist("dtmfhist");
const str col_legs_party("party");
const str col_legs_cu("cu");
const str col_legs_cr("cr");
const str col_legs_cl("cl");
const str col_legs_cp("cp");
const str col_legs_cd("cd");
const str col_legs_cn("cn");
const str col_legs_cc("cc");
const str col_legs_rate("rate");
const str col_legs_sec("sec");
const str col_legs_codec("codec");
const str col_legs_ua("ua");
const str col_legs_tap("tap");
const str col_legs_listener("listener");
const str col_legs_source("source");
const str col_legs_rm("rm");
const str col_legs_reci("reci");
const str col_legs_prio("prio");
const str col_legs_stat("stat");
const str col_legs_number("number");
const str col_legs_reason("reason");
const str col_legs_redirect("redirect");
const str col_legs_cell_leg("cell_leg");
const str col_legs_history("history");
const str col_legs_moh("moh");
const str col_legs_teamshold("teamshold");
const str col_legs_refnot("refnot");
const str col_legs_cdrinfo("cdrinfo");
const str col_syncedcontacts_domain("domain");
const str col_syncedcontacts_user("user");
const str col_syncedcontacts_display_number("display_number");
const str col_syncedcontacts_number("number");
const str col_syncedcontacts_number2("number2");
const str col_syncedcontacts_mobile("mobile");
const str col_syncedcontacts_first("first");
const str col_syncedcontacts_name("name");
const str col_syncedcontacts_type("type");
const str col_syncedcontacts_agent("agent");
const str col_adrbook_domain("domain");
const str col_adrbook_user("user");
const str col_adrbook_number("number");
const str col_adrbook_mobile("mobile");
const str col_adrbook_fax("fax");
const str col_adrbook_first("first");
const str col_adrbook_name("name");
const str col_adrbook_company("company");
const str col_adrbook_email("email");
const str col_adrbook_position("position");
const str col_adrbook_speed("speed");
const str col_adrbook_display_number("display_number");
const str col_adrbook_display_mobile("display_mobile");
const str col_adrbook_display_fax("display_fax");
const str col_adrbook_type("type");
const str col_adrbook_tag("tag");
const str col_adrbook_cmc("cmc");
const str col_adrbook_comment("comment");
const str col_adrbook_expires("expires");
const str col_adrbook_agent("agent");
const str col_adrbook_dnc("dnc");
const str col_adrbook_melody("melody");
const str col_adrbook_category("category");
const str col_chat_r("r");
const str col_chat_i("i");
const str col_chat_c("c");
const str col_chat_t("t");
const str col_chat_p("p");
const str col_chat_m("m");
const str col_chist_n("n");
const str col_chist_e("e");
const str col_chist_u("u");
const str col_chist_l("l");
const str col_chist_d("d");
const str col_chist_r("r");
const str col_chist_s("s");
const str col_messages_user("user");
const str col_messages_from("from");
const str col_messages_to("to");
const str col_messages_dest("dest");
const str col_messages_did("did");
const str col_messages_start("start");
const str col_messages_duration("duration");
const str col_messages_new("new");
const str col_messages_urgent("urgent");
const str col_messages_type("type");
const str col_messages_filename("filename");
const str col_messages_comment("comment");
const str col_messages_callid("callid");
const str col_messages_avail("avail");
const str col_messages_when("when");
const str col_messages_delcopy("delcopy");
const str col_messages_text("text");
const str col_messages_mp3("mp3");
const str col_trunks_name("name");
const str col_trunks_type("type");
const str col_trunks_domain("domain");
const str col_trunks_code("code");
const str col_trunks_uuid("uuid");
const str col_trunks_dir("dir");
const str col_trunks_dis("dis");
const str col_trunks_global("global");
const str col_trunks_reg_display("reg_display");
const str col_trunks_reg_account("reg_account");
const str col_trunks_reg_registrar("reg_registrar");
const str col_trunks_wrtc_dest_name("wrtc_dest_name");
const str col_trunks_wrtc_dest_number("wrtc_dest_number");
const str col_trunks_reg_keep("reg_keep");
const str col_trunks_reg_user("reg_user");
const str col_trunks_reg_pass("reg_pass");
const str col_trunks_require("require");
const str col_trunks_other_headers("other_headers");
const str col_trunks_icid("icid");
const str col_trunks_bcp("bcp");
const str col_trunks_outbound_proxy("outbound_proxy");
const str col_trunks_remote_party("remote_party");
const str col_trunks_dial_extension("dial_extension");
const str col_trunks_status("status");
const str col_trunks_minor("minor");
const str col_trunks_staadr("staadr");
const str col_trunks_trusted("trusted");
const str col_trunks_redirect("redirect");
const str col_trunks_rfcrtp("rfcrtp");
const str col_trunks_behind_nat("behind_nat");
const str col_trunks_rtcpxr("rtcpxr");
const str col_trunks_use_sdes("use_sdes");
const str col_trunks_use_uuid("use_uuid");
const str col_trunks_pidflo("pidflo");
const str col_trunks_info_agent("info_agent");
const str col_trunks_reregister_dns("reregister_dns");
const str col_trunks_use_history("use_history");
const str col_trunks_ring180("ring180");
const str col_trunks_t38_enabled("t38_enabled");
const str col_trunks_earlymedia("earlymedia");
const str col_trunks_failover("failover");
const str col_trunks_glob("glob");
const str col_trunks_country_code("country_code");
const str col_trunks_area_code("area_code");
const str col_trunks_request_timeout("request_timeout");
const str col_trunks_codecs("codecs");
const str col_trunks_codec_lock("codec_lock");
const str col_trunks_codec_count("codec_count");
const str col_trunks_pcap("pcap");
const str col_trunks_spam("spam");
const str col_trunks_stir("stir");
const str col_trunks_expires("expires");
const str col_trunks_fraction("fraction");
const str col_trunks_minimum("minimum");
const str col_trunks_send_email("send_email");
const str col_trunks_from_user("from_user");
const str col_trunks_from_source("from_source");
const str col_trunks_tel("tel");
const str col_trunks_analog("analog");
const str col_trunks_rtp_begin("rtp_begin");
const str col_trunks_rtp_end("rtp_end");
const str col_trunks_sip_port("sip_port");
const str col_trunks_prack("prack");
const str col_trunks_sdpreq("sdpreq");
const str col_trunks_ice("ice");
const str col_trunks_use_epid("use_epid");
const str col_trunks_dtmf("dtmf");
const str col_trunks_aadr("aadr");
const str col_trunks_interoffice("interoffice");
const str col_trunks_dialplan("dialplan");
const str col_trunks_dtmf_mode("dtmf_mode");
const str col_trunks_hru("hru");
const str col_trunks_hf("hf");
const str col_trunks_ht("ht");
const str col_trunks_hpai("hpai");
const str col_trunks_hppi("hppi");
const str col_trunks_hrpi("hrpi");
const str col_trunks_hpr("hpr");
const str col_trunks_hcv("hcv");
const str col_trunks_ignore_18x_sdp("ignore_18x_sdp");
const str col_trunks_cid_update("cid_update");
const str col_trunks_contact_hdr("contact_hdr");
const str col_trunks_user_defined_hdr("user_defined_hdr");
const str col_trunks_hd("hd");
const str col_trunks_cobusy("cobusy");
const str col_trunks_codest("codest");
const str col_trunks_teams("teams");
const str col_trunks_prefix("prefix");
const str col_trunks_ani_regular("ani_regular");
const str col_trunks_ani_emergency("ani_emergency");
const str col_trunks_line("line");
const str col_colines_trunk("trunk");
const str col_colines_type("type");
const str col_colines_leg("leg");
const str col_colines_user("user");
const str col_colines_ts("ts");
const str col_colines_on("on");
const str col_colines_ov("ov");
const str col_colines_oh("oh");
const str col_colines_in("in");
const str col_colines_iv("iv");
const str col_colines_ih("ih");
const str col_mohs_name("name");
const str col_mohs_type("type");
const str col_mohs_seek("seek");
const str col_mohs_file("file");
const str col_mohs_volume("volume");
const str col_mohs_domain("domain");
const str col_mohs_act0("act0");
const str col_mohs_act1("act1");
const str col_mohs_act2("act2");
const str col_mohs_act3("act3");
const str col_mohs_act4("act4");
const str col_mohs_act5("act5");
const str col_mohs_act6("act6");
const str col_mohs_act7("act7");
const str col_mohs_act8("act8");
const str col_mohs_act9("act9");
const str col_mohs_acts("acts");
const str col_mohs_actp("actp");
const str col_mohs_key0("key0");
const str col_mohs_key1("key1");
const str col_mohs_key2("key2");
const str col_mohs_key3("key3");
const str col_mohs_key4("key4");
const str col_mohs_key5("key5");
const str col_mohs_key6("key6");
const str col_mohs_key7("key7");
const str col_mohs_key8("key8");
const str col_mohs_key9("key9");
const str col_mohs_keys("keys");
const str col_mohs_keyp("keyp");
const str col_audiofiles_name("name");
const str col_audiofiles_atype("atype");
const str col_audiofiles_desc("desc");
const str col_audiofiles_domain("domain");
const str col_pnp_parms_domain("domain");
const str col_pnp_parms_user("user");
const str col_pnp_parms_name("name");
const str col_pnp_parms_value("value");
const str col_accesslist_adr("adr");
const str col_accesslist_mask("mask");
const str col_accesslist_type("type");
const str col_accesslist_comment("comment");
const str col_webpages_name("name");
const str col_webpages_domain("domain");
const str col_webpages_user("user");
const str col_webpages_content("content");
const str col_webpages_original("original");
const str col_webpages_comment("comment");
const str col_webpages_timestamp("timestamp");
const str col_certificates_private("private");
const str col_certificates_public("public");
const str col_certificates_subject("subject");
const str col_certificates_type("type");
const str col_locations_domain("domain");
const str col_locations_name("name");
const str col_locations_comment("comment");
const str col_locations_street("street");
const str col_locations_apartment("apartment");
const str col_locations_city("city");
const str col_locations_state("state");
const str col_locations_zip("zip");
const str col_locations_country("country");
const str col_locations_latitude("latitude");
const str col_locations_longitude("longitude");
const str col_locations_timestamp("timestamp");
const str col_locations_url("url");
const str col_images_domain("domain");
const str col_images_user("user");
const str col_images_category("category");
const str col_images_content("content");
const str col_images_mime("mime");
const str col_images_resolution("resolution");
const str col_images_modified("modified");
const str col_images_version("version");
const str col_billcfg_name("name");
const str col_billcfg_data("data");
const str col_billcfg_rates("rates");
const str col_billdata_domain("domain");
const str col_billdata_month("month");
const str col_billdata_year("year");
const str col_billdata_day("day");
const str col_billdata_read("read");
const str col_billdata_ext("ext");
const str col_billdata_extm("extm");
const str col_billdata_extt("extt");
const str col_billdata_exth("exth");
const str col_billdata_extr("extr");
const str col_billdata_exta("exta");
const str col_billdata_extc("extc");
const str col_billdata_extl("extl");
const str col_billdata_acd("acd");
const str col_billdata_conf("conf");
const str col_billcdr_d("d");
const str col_billcdr_s("s");
const str col_billcdr_y("y");
const str col_billcdr_m("m");
const str col_billcdr_r("r");
const str col_billcdr_c("c");
const str col_billcdr_t("t");
const str col_billcdr_l("l");
const str col_cdrt_cid("cid");
const str col_cdrt_f("f");
const str col_cdrt_t("t");
const str col_cdrt_o("o");
const str col_cdrt_r("r");
const str col_cdrt_l("l");
const str col_cdrt_i("i");
const str col_cdrt_u("u");
const str col_cdrt_d("d");
const str col_cdrt_s("s");
const str col_cdrt_c("c");
const str col_cdrt_e("e");
const str col_cdrt_k("k");
const str col_cdrt_p("p");
const str col_cdrt_vq("vq");
const str col_cdrt_cmc("cmc");
const str col_cdrt_dtmf("dtmf");
const str col_cdrt_rec("rec");
const str col_cdrt_ruser("ruser");
const str col_cdrt_y("y");
const str col_cdrt_x("x");
const str col_cdrt_tc("tc");
const str col_cdrt_mos("mos");
const str col_cdr_i("i");
const str col_cdr_d("d");
const str col_cdr_f("f");
const str col_cdr_t("t");
const str col_cdr_w("w");
const str col_cdr_r("r");
const str col_cdr_p("p");
const str col_cdr_t0("t0");
const str col_cdr_t1("t1");
const str col_cdr_t2("t2");
const str col_cdr_y("y");
const str col_cdr_n("n");
const str col_cdr_calledback("calledback");
const str col_cdre_cid("cid");
const str col_cdre_i("i");
const str col_cdre_f("f");
const str col_cdre_t("t");
const str col_cdre_o("o");
const str col_cdre_u("u");
const str col_cdre_r("r");
const str col_cdre_d("d");
const str col_cdre_idle("idle");
const str col_cdre_s("s");
const str col_cdre_sd("sd");
const str col_cdre_c("c");
const str col_cdre_e("e");
const str col_cdre_p("p");
const str col_cdre_vq("vq");
const str col_cdre_ct("ct");
const str col_cdre_cmc("cmc");
const str col_cdre_dtmf("dtmf");
const str col_cdre_y("y");
const str col_cdre_xc("xc");
const str col_cdre_rd("rd");
const str col_cdre_dl("dl");
const str col_cdre_ua("ua");
const str col_cdri_cid("cid");
const str col_cdri_y("y");
const str col_cdri_u("u");
const str col_cdri_e("e");
const str col_cdri_f("f");
const str col_cdri_t("t");
const str col_cdri_d("d");
const str col_cdri_l("l");
const str col_cdri_c("c");
const str col_cdri_s("s");
const str col_cdri_ds("ds");
const str col_cdri_di("di");
const str col_cdri_dr("dr");
const str col_cdri_dt("dt");
const str col_cdri_dh("dh");
const str col_cdri_dl("dl");
const str col_cdri_r("r");
const str col_cdri_ic("ic");
const str col_cdri_im("im");
const str col_gstatm_month("month");
const str col_gstatm_group("group");
const str col_gstatm_content("content");
const str col_astatm_month("month");
const str col_astatm_agent("agent");
const str col_astatm_group("group");
const str col_astatm_content("content");
const str col_gstatw_week("week");
const str col_gstatw_group("group");
const str col_gstatw_content("content");
const str col_astatw_week("week");
const str col_astatw_agent("agent");
const str col_astatw_group("group");
const str col_astatw_content("content");
const str col_gstatd_day("day");
const str col_gstatd_group("group");
const str col_gstatd_content("content");
const str col_astatd_day("day");
const str col_astatd_agent("agent");
const str col_astatd_group("group");
const str col_astatd_content("content");
const str col_gstath_hour("hour");
const str col_gstath_group("group");
const str col_gstath_content("content");
const str col_astath_hour("hour");
const str col_astath_agent("agent");
const str col_astath_group("group");
const str col_astath_content("content");
const str col_recs_c("c");
const str col_recs_t("t");
const str col_recs_r("r");
const str col_recs_f("f");
const str col_recs_a("a");
const str col_recs_e("e");
const str col_recs_d("d");
const str col_recs_s("s");
const str col_recs_F("F");
const str col_recs_T("T");
const str col_recs_D("D");
const str col_recs_C("C");
const str col_recs_n("n");
const str col_recs_l("l");
const str col_outbounds_number("number");
const str col_outbounds_name("name");
const str col_outbounds_status("status");
const str col_outbounds_time("time");
const str col_outbounds_user("user");
const str col_outbounds_atts("atts");
const str col_outbounds_pos("pos");

const str word_trunk_register("register");
const str word_trunk_options("options");
const str word_emergency_priority("911");

table domains;
table domain_alias;
table users;
table user_alias;
table groups;
table group_members;
table group_access;
table group_permissions;
table admins;
table extensions;
table apptokens;
disk_table emails;
disk_table extlog;
disk_table login;
disk_table weblogin;
table macs;
table btmpl;
table cells(false);
table attendants;
table autocallback(false);
table callingcards;
table hunts;
table hoots;
table srvflags;
table ivrnodes;
table alerts;
table acds;
table conferences;
table orbits;
table schedules;
table wipers;
table registrations;
table regidx(false);
table fcmregs;
table dial_plan;
table dial_plan_entry;
table cobjs(false);
table legs(false);
table syncedcontacts;
table adrbook;
disk_table chat;
disk_table chist;
table messages;
table trunks;
table colines;
table mohs;
table audiofiles;
table pnp_parms;
table accesslist;
table webpages;
table certificates;
table locations;
table images;
table billcfg;
table billdata;
disk_table billcdr;
disk_table cdrt;
disk_table cdr;
disk_table cdre;
disk_table cdri;
disk_table gstatm;
disk_table astatm;
disk_table gstatw;
disk_table astatw;
disk_table gstatd;
disk_table astatd;
disk_table gstath;
disk_table astath;
disk_table recs;
disk_table outbounds;

namespace {

constexpr bool I = true;   // indexed
constexpr bool E = true;   // encrypted
constexpr bool P = false;  // plain

const schema_column domains_columns[] = {
    {&col_domains_name, I, P},
    {&col_domains_display, P, P},
    {&col_domains_cfn_timeout, P, P},
    {&col_domains_mb_timeout, P, P},
    {&col_domains_mb_size, P, P},
    {&col_domains_mb_pinsize, P, P},
    {&col_domains_mb_enter_pin, P, P},
    {&col_domains_mb_min_dur, P, P},
    {&col_domains_mb_offer_cell, P, P},
    {&col_domains_mb_policy, P, P},
    {&col_domains_trust_callerid, P, P},
    {&col_domains_disa_cid, P, P},
    {&col_domains_mb_prefix, P, P},
    {&col_domains_max_mb_duration, P, P},
    {&col_domains_mb_compress, P, P},
    {&col_domains_code_park, P, P},
    {&col_domains_code_retrieve, P, P},
    {&col_domains_code_pickup, P, P},
    {&col_domains_code_connect, P, P},
    {&col_domains_code_return, P, P},
    {&col_domains_code_redial, P, P},
    {&col_domains_code_cfr, P, P},
    {&col_domains_code_cfaa, P, P},
    {&col_domains_code_cfae, P, P},
    {&col_domains_code_cfad, P, P},
    {&col_domains_code_cfat, P, P},
    {&col_domains_code_cfbe, P, P},
    {&col_domains_code_cfbd, P, P},
    {&col_domains_code_cfne, P, P},
    {&col_domains_code_cfnd, P, P},
    {&col_domains_code_bcide, P, P},
    {&col_domains_code_bcidd, P, P},
    {&col_domains_code_banoe, P, P},
    {&col_domains_code_banod, P, P},
    {&col_domains_code_dnde, P, P},
    {&col_domains_code_dndd, P, P},
    {&col_domains_code_dndt, P, P},
    {&col_domains_code_roomcleaned, P, P},
    {&col_domains_code_agent_login, P, P},
    {&col_domains_code_agent_logout, P, P},
    {&col_domains_code_agent_toggle, P, P},
    {&col_domains_code_play_recs, P, P},
    {&col_domains_code_clrvm, P, P},
    {&col_domains_code_intercom, P, P},
    {&col_domains_code_govm, P, P},
    {&col_domains_code_rec, P, P},
    {&col_domains_code_transfer, P, P},
    {&col_domains_code_conf, P, P},
    {&col_domains_code_trace, P, P},
    {&col_domains_code_vme, P, P},
    {&col_domains_code_vmd, P, P},
    {&col_domains_code_barge, P, P},
    {&col_domains_code_listen, P, P},
    {&col_domains_code_teach, P, P},
    {&col_domains_code_mixin, P, P},
    {&col_domains_code_white, P, P},
    {&col_domains_code_black, P, P},
    {&col_domains_code_dnc, P, P},
    {&col_domains_code_page, P, P},
    {&col_domains_code_seize, P, P},
    {&col_domains_code_unseize, P, P},
    {&col_domains_code_readvm, P, P},
    {&col_domains_code_callcell, P, P},
    {&col_domains_code_wakeup, P, P},
    {&col_domains_code_credit, P, P},
    {&col_domains_code_cleanup, P, P},
    {&col_domains_code_c1, P, P},
    {&col_domains_code_c2, P, P},
    {&col_domains_code_c3, P, P},
    {&col_domains_code_cm, P, P},
    {&col_domains_code_sa, P, P},
    {&col_domains_email_from, P, P},
    {&col_domains_email_user, P, P},
    {&col_domains_email_pass, P, E},
    {&col_domains_email_smtp, P, P},
    {&col_domains_email_starttls, P, P},
    {&col_domains_email_cdr, P, P},
    {&col_domains_cdr_time, P, P},
    {&col_domains_default_dialplan, P, P},
    {&col_domains_max_extensions, P, P},
    {&col_domains_max_attendants, P, P},
    {&col_domains_max_callingcards, P, P},
    {&col_domains_max_hunts, P, P},
    {&col_domains_max_hoots, P, P},
    {&col_domains_max_srvflags, P, P},
    {&col_domains_max_ivrnodes, P, P},
    {&col_domains_max_alerts, P, P},
    {&col_domains_max_acds, P, P},
    {&col_domains_max_conferences, P, P},
    {&col_domains_max_colines, P, P},
    {&col_domains_max_calls, P, P},
    {&col_domains_max_trunk_calls, P, P},
    {&col_domains_max_trunk_notify, P, P},
    {&col_domains_max_call_duration, P, P},
    {&col_domains_voice2text, P, P},
    {&col_domains_spamreject, P, P},
    {&col_domains_anonymous, P, P},
    {&col_domains_sms_enabled, P, P},
    {&col_domains_sms_ani, P, P},
    {&col_domains_sms_provider, P, P},
    {&col_domains_sms_username, P, P},
    {&col_domains_sms_password, P, E},
    {&col_domains_sms_recv_prefix, P, P},
    {&col_domains_rec_enabled, P, P},
    {&col_domains_lastdigits, P, P},
    {&col_domains_show_cell, P, P},
    {&col_domains_visible, P, P},
    {&col_domains_prov_proxy, P, P},
    {&col_domains_mailbox_escape, P, P},
    {&col_domains_record_annoucement, P, P},
    {&col_domains_lang_audio, P, P},
    {&col_domains_lang_patterns, P, P},
    {&col_domains_lang_tones, P, P},
    {&col_domains_flag, P, P},
    {&col_domains_night, P, P},
    {&col_domains_moh, P, P},
    {&col_domains_tz, P, P},
    {&col_domains_siptrans, P, P},
    {&col_domains_dp, P, P},
    {&col_domains_country_code, P, P},
    {&col_domains_area_code, P, P},
    {&col_domains_outbound_chars, P, P},
    {&col_domains_lang_web, P, P},
    {&col_domains_voicemail, P, P},
    {&col_domains_canon, P, P},
    {&col_domains_park_reminder, P, P},
    {&col_domains_pickups, P, P},
    {&col_domains_orbits, P, P},
    {&col_domains_e911, P, P},
    {&col_domains_edest, P, P},
    {&col_domains_e911_emails, P, P},
    {&col_domains_e911_ani, P, P},
    {&col_domains_epage, P, P},
    {&col_domains_efile, P, P},
    {&col_domains_rec_hunt, P, P},
    {&col_domains_rec_acd, P, P},
    {&col_domains_rec_extension, P, P},
    {&col_domains_rec_internal, P, P},
    {&col_domains_rec_external, P, P},
    {&col_domains_rec_911, P, P},
    {&col_domains_rec_custid, P, P},
    {&col_domains_rec_siteid, P, P},
    {&col_domains_reset_dnd, I, P},
    {&col_domains_reset_hot, I, P},
    {&col_domains_reset_block_cid, I, P},
    {&col_domains_reboot_phones, I, P},
    {&col_domains_camp_enabled, P, P},
    {&col_domains_last_cmc, P, P},
    {&col_domains_mailbox_call, P, P},
    {&col_domains_record_start, P, P},
    {&col_domains_record_end, P, P},
    {&col_domains_park_call, P, P},
    {&col_domains_end_call, P, P},
    {&col_domains_prov_user, P, P},
    {&col_domains_prov_pass, P, E},
    {&col_domains_prov_pin, P, E},
    {&col_domains_prov_lineup, P, P},
    {&col_domains_charge_beep, P, P},
    {&col_domains_cdr_adr, P, P},
    {&col_domains_cdr_user, P, P},
    {&col_domains_cdr_pass, P, E},
    {&col_domains_cdr_keep, P, P},
    {&col_domains_rec_keep, P, P},
    {&col_domains_login_keep, P, P},
    {&col_domains_ani, P, P},
    {&col_domains_fani, P, P},
    {&col_domains_faxname, P, P},
    {&col_domains_anipolicy, P, P},
    {&col_domains_max_regs, P, P},
    {&col_domains_parm1, P, P},
    {&col_domains_parm2, P, P},
    {&col_domains_parm3, P, P},
    {&col_domains_credit, P, P},
    {&col_domains_recharge, P, P},
    {&col_domains_defaa, P, P},
    {&col_domains_seven_digits, P, P},
    {&col_domains_trback, P, P},
    {&col_domains_email_dom_black_call, P, P},
    {&col_domains_rb, P, P},
    {&col_domains_rbb, P, P},
    {&col_domains_cmcmode, P, P},
    {&col_domains_play_envelope, P, P},
    {&col_domains_midnight_logout, I, P},
    {&col_domains_welcome_email, P, P},
    {&col_domains_delete_alias, P, P},
    {&col_domains_rec_message, P, P},
    {&col_domains_t38_switch, P, P},
    {&col_domains_urc, P, P},
    {&col_domains_display_format, P, P},
    {&col_domains_mb_fail_count, P, P},
    {&col_domains_lync_address, P, P},
    {&col_domains_code_ob, P, P},
    {&col_domains_code_echo, P, P},
    {&col_domains_cdr_as_att, P, P},
    {&col_domains_cdr_trunks, P, P},
    {&col_domains_default_location, P, P},
    {&col_domains_extn_pai, P, P},
    {&col_domains_extn_ppi, P, P},
    {&col_domains_max_idle, P, P},
    {&col_domains_log_level, P, P},
    {&col_domains_sms_adr, P, P},
    {&col_domains_sms_method, P, P},
    {&col_domains_sms_header, P, P},
    {&col_domains_sms_body_voicemail, P, P},
    {&col_domains_sms_body_other, P, P},
    {&col_domains_notification_url, P, P},
    {&col_domains_acturl_call, P, E},
    {&col_domains_acturl_wakeupcall, P, E},
    {&col_domains_acturl_clearwakeup, P, E},
    {&col_domains_acturl_missedwakeup, P, E},
    {&col_domains_wakeup_fail_email, P, P},
    {&col_domains_acturl_dnd, P, E},
    {&col_domains_acturl_cleardnd, P, E},
    {&col_domains_acturl_roomcleaned, P, E},
    {&col_domains_acturl_emergency, P, E},
    {&col_domains_acturl_newcall, P, E},
    {&col_domains_acturl_connect, P, E},
    {&col_domains_acturl_mailbox, P, E},
    {&col_domains_uhll_adr, P, P},
    {&col_domains_uhll_dmm, P, P},
    {&col_domains_uhll_type, P, P},
    {&col_domains_uhll_call_charge, P, P},
    {&col_domains_uhll_maid_code, P, P},
    {&col_domains_uhll_dnd, P, P},
    {&col_domains_room2room, P, P},
    {&col_domains_roomrec, P, P},
    {&col_domains_roomdp0, P, P},
    {&col_domains_roomdp1, P, P},
    {&col_domains_billing_start, P, P},
    {&col_domains_bill_customer, P, P},
    {&col_domains_bill_admin, P, P},
    {&col_domains_bill_data, P, P},
    {&col_domains_bill_plan, P, P},
    {&col_domains_msggrp, P, P},
    {&col_domains_msgpre, P, P},
    {&col_domains_callclassroom, P, P},
    {&col_domains_dndflag, P, P},
    {&col_domains_dnd_duration, P, P},
    {&col_domains_anonymous_spam_score, P, P},
    {&col_domains_score_found, P, P},
    {&col_domains_score_not_found, P, P},
    {&col_domains_adrbook_pref, P, P},
    {&col_domains_include_local, P, P},
    {&col_domains_appexts, P, P},
    {&col_domains_appcalls, P, P},
    {&col_domains_spam_threshold, P, P},
    {&col_domains_hubspot_api_key, P, E},
    {&col_domains_hubspot_settings, P, P},
    {&col_domains_csta_username, P, P},
    {&col_domains_csta_password, P, E},
    {&col_domains_csta_address, P, P},
    {&col_domains_acme_id, P, E},
    {&col_domains_google_signin_id, P, P},
    {&col_domains_ignore_star_cdr, P, P},
    {&col_domains_google_client_id, P, P},
    {&col_domains_google_client_secret, P, E},
    {&col_domains_cp_group, P, P},
    {&col_domains_assign_to_acd, P, P},
    {&col_domains_crm_system, P, P},
    {&col_domains_crm_public, P, P},
    {&col_domains_crm_secret, P, E},
    {&col_domains_cell_night, P, P},
    {&col_domains_hours_mon, P, P},
    {&col_domains_hours_tue, P, P},
    {&col_domains_hours_wed, P, P},
    {&col_domains_hours_thu, P, P},
    {&col_domains_hours_fri, P, P},
    {&col_domains_hours_sat, P, P},
    {&col_domains_hours_sun, P, P},
    {&col_domains_hours_holiday, P, P},
};
const schema_column domain_alias_columns[] = {
    {&col_domain_alias_domain, I, P},
    {&col_domain_alias_name, I, P},
};
const schema_column users_columns[] = {
    {&col_users_alias, P, P},
    {&col_users_domain, I, P},
    {&col_users_type, I, P},
    {&col_users_id, I, P},
    {&col_users_disabled, P, P},
    {&col_users_ename, P, P},
    {&col_users_dialog_state, P, P},
    {&col_users_dialog_version, P, P},
    {&col_users_dial_plan, P, P},
    {&col_users_param1, P, P},
    {&col_users_param2, P, P},
    {&col_users_param3, P, P},
    {&col_users_epid, I, P},
    {&col_users_ani, P, P},
    {&col_users_acdani, P, P},
    {&col_users_sani, P, P},
    {&col_users_fani, P, P},
    {&col_users_email_cdr, P, P},
    {&col_users_credit, P, P},
    {&col_users_rf, P, P},
    {&col_users_rb, P, P},
    {&col_users_cdr_time, P, P},
    {&col_users_cdr_as_att, P, P},
    {&col_users_max_cdrs, P, P},
    {&col_users_max_call_duration, P, P},
    {&col_users_location, I, P},
    {&col_users_visible, P, P},
    {&col_users_view_settings, P, P},
    {&col_users_anonymous_spam_score, P, P},
    {&col_users_spam_threshold, P, P},
    {&col_users_acturl_call, P, E},
    {&col_users_acturl_wakeupcall, P, E},
    {&col_users_acturl_clearwakeup, P, E},
    {&col_users_acturl_missedwakeup, P, E},
    {&col_users_acturl_dnd, P, E},
    {&col_users_acturl_cleardnd, P, E},
    {&col_users_acturl_roomcleaned, P, E},
    {&col_users_acturl_emergency, P, E},
    {&col_users_acturl_newcall, P, E},
    {&col_users_acturl_connect, P, E},
    {&col_users_acturl_mailbox, P, E},
    {&col_users_oauth_list, P, P},
    {&col_users_google_calendar, P, P},
    {&col_users_department, I, P},
    {&col_users_building, I, P},
};
const schema_column user_alias_columns[] = {
    {&col_user_alias_user, I, P},
    {&col_user_alias_domain, I, P},
    {&col_user_alias_name, I, P},
    {&col_user_alias_display, P, P},
    {&col_user_alias_text, P, P},
    {&col_user_alias_wav, P, P},
    {&col_user_alias_comment, P, P},
    {&col_user_alias_type, I, P},
    {&col_user_alias_trunk, I, P},
};
const schema_column groups_columns[] = {
    {&col_groups_name, P, P},
    {&col_groups_domain, I, P},
    {&col_groups_owner, I, P},
    {&col_groups_data, P, P},
    {&col_groups_scope, P, P},
};
const schema_column group_members_columns[] = {
    {&col_group_members_ref, I, P},
    {&col_group_members_user, I, P},
    {&col_group_members_sort, P, P},
};
const schema_column group_access_columns[] = {
    {&col_group_access_ref, I, P},
    {&col_group_access_user, I, P},
};
const schema_column group_permissions_columns[] = {
    {&col_group_permissions_ref, I, P},
    {&col_group_permissions_name, I, P},
};
const schema_column admins_columns[] = {
    {&col_admins_name, I, P},
    {&col_admins_domain, I, P},
    {&col_admins_password, P, E},
    {&col_admins_email, P, P},
    {&col_admins_phone, P, P},
    {&col_admins_adr, P, P},
};
const schema_column extensions_columns[] = {
    {&col_extensions_password, P, E},
    {&col_extensions_web_pass, P, E},
    {&col_extensions_sip_hist, P, P},
    {&col_extensions_web_hist, P, P},
    {&col_extensions_web_recover, P, E},
    {&col_extensions_ldap_pass, P, E},
    {&col_extensions_app_pass, P, E},
    {&col_extensions_dial_plan, P, P},
    {&col_extensions_first_name, P, P},
    {&col_extensions_display_name, P, P},
    {&col_extensions_auth_adr, P, P},
    {&col_extensions_mb_enable, P, P},
    {&col_extensions_mb_timeout, P, P},
    {&col_extensions_mb_pin, P, E},
    {&col_extensions_mb_size, P, P},
    {&col_extensions_mb_offer_cell, P, P},
    {&col_extensions_mb_policy, P, P},
    {&col_extensions_fax, P, P},
    {&col_extensions_faxname, P, P},
    {&col_extensions_t38_switch, P, P},
    {&col_extensions_mb_play_env, P, P},
    {&col_extensions_email_address, P, P},
    {&col_extensions_email_recadr, P, P},
    {&col_extensions_email_vmail, P, P},
    {&col_extensions_vmail_option, P, P},
    {&col_extensions_email_missed, P, P},
    {&col_extensions_email_mb_full, P, P},
    {&col_extensions_email_all, P, P},
    {&col_extensions_email_status, P, P},
    {&col_extensions_email_black_call, P, P},
    {&col_extensions_block_cid, P, P},
    {&col_extensions_anonymous, P, P},
    {&col_extensions_cfr, I, P},
    {&col_extensions_cfa, P, P},
    {&col_extensions_cfa_times, P, P},
    {&col_extensions_cfa_numbers, P, P},
    {&col_extensions_cfb, P, P},
    {&col_extensions_cfb_times, P, P},
    {&col_extensions_cfb_numbers, P, P},
    {&col_extensions_bob, P, P},
    {&col_extensions_cfn, P, P},
    {&col_extensions_cfn_timeout, P, P},
    {&col_extensions_cfn_times, P, P},
    {&col_extensions_cfn_numbers, P, P},
    {&col_extensions_cfd, P, P},
    {&col_extensions_hunt, P, P},
    {&col_extensions_hunt_condition, P, P},
    {&col_extensions_loggedout, P, P},
    {&col_extensions_dnd, P, P},
    {&col_extensions_dnd_reason, P, P},
    {&col_extensions_dnd_duration, P, P},
    {&col_extensions_dnd_expiry, P, P},
    {&col_extensions_dndflag, P, P},
    {&col_extensions_vm_indicator, P, P},
    {&col_extensions_ua_type, P, P},
    {&col_extensions_name_use, P, P},
    {&col_extensions_name_aa, P, P},
    {&col_extensions_personal, P, P},
    {&col_extensions_personal_greetings, P, P},
    {&col_extensions_record_annoucement, P, P},
    {&col_extensions_call_return, P, P},
    {&col_extensions_call_redial, P, P},
    {&col_extensions_callback, P, P},
    {&col_extensions_mailbox_access, P, P},
    {&col_extensions_delcopies, P, P},
    {&col_extensions_log_register, P, P},
    {&col_extensions_rec_extension, P, P},
    {&col_extensions_rec_internal, P, P},
    {&col_extensions_rec_external, P, P},
    {&col_extensions_rec_911, P, P},
    {&col_extensions_avail, P, P},
    {&col_extensions_tz, P, P},
    {&col_extensions_siptrans, P, P},
    {&col_extensions_lang_web, P, P},
    {&col_extensions_lang_audio, P, P},
    {&col_extensions_lines, P, P},
    {&col_extensions_cw, P, P},
    {&col_extensions_cell_dis, P, P},
    {&col_extensions_cell_in, P, P},
    {&col_extensions_sms_enabled, P, P},
    {&col_extensions_cell_mwi, P, P},
    {&col_extensions_cell_retries, P, P},
    {&col_extensions_cell_pause, P, P},
    {&col_extensions_super_mwi, P, P},
    {&col_extensions_super_number, P, P},
    {&col_extensions_super_number2, P, P},
    {&col_extensions_super_number3, P, P},
    {&col_extensions_super_number4, P, P},
    {&col_extensions_super_number5, P, P},
    {&col_extensions_super_retries, P, P},
    {&col_extensions_super_retries2, P, P},
    {&col_extensions_super_retries3, P, P},
    {&col_extensions_super_retries4, P, P},
    {&col_extensions_super_retries5, P, P},
    {&col_extensions_super_pause, P, P},
    {&col_extensions_super_pause2, P, P},
    {&col_extensions_super_pause3, P, P},
    {&col_extensions_super_pause4, P, P},
    {&col_extensions_super_pause5, P, P},
    {&col_extensions_cell_time, P, P},
    {&col_extensions_cell_night, P, P},
    {&col_extensions_cell_hunt, P, P},
    {&col_extensions_cell_acd, P, P},
    {&col_extensions_cell_conn, P, P},
    {&col_extensions_cell_c2d, P, P},
    {&col_extensions_cell_never, P, P},
    {&col_extensions_cell_always, P, P},
    {&col_extensions_pound2, P, P},
    {&col_extensions_hours_mon, P, P},
    {&col_extensions_hours_tue, P, P},
    {&col_extensions_hours_wed, P, P},
    {&col_extensions_hours_thu, P, P},
    {&col_extensions_hours_fri, P, P},
    {&col_extensions_hours_sat, P, P},
    {&col_extensions_hours_sun, P, P},
    {&col_extensions_hours_holiday, P, P},
    {&col_extensions_picture, P, P},
    {&col_extensions_tagline, P, P},
    {&col_extensions_codecs, P, P},
    {&col_extensions_pcap, I, P},
    {&col_extensions_syslog, P, P},
    {&col_extensions_mailbox_escape, P, P},
    {&col_extensions_mailbox_escape9, P, P},
    {&col_extensions_profile, P, P},
    {&col_extensions_pnp_open, P, P},
    {&col_extensions_orbits, P, P},
    {&col_extensions_pickups, P, P},
    {&col_extensions_active_calls, P, P},
    {&col_extensions_edest, P, P},
    {&col_extensions_eani, P, P},
    {&col_extensions_wakeup, P, P},
    {&col_extensions_checked_in, P, P},
    {&col_extensions_access_level, P, P},
    {&col_extensions_showacd, P, P},
    {&col_extensions_max_regs, P, P},
    {&col_extensions_adrbook_pref, P, P},
    {&col_extensions_include_local, P, P},
    {&col_extensions_position, P, P},
    {&col_extensions_no_vpa, P, P},
    {&col_extensions_from_header, P, P},
    {&col_extensions_cell_callback, P, P},
    {&col_extensions_cell_callback_dest, P, P},
    {&col_extensions_door_url, P, P},
    {&col_extensions_use_acd_dp, P, P},
    {&col_extensions_num_acds, P, P},
    {&col_extensions_wakeup_fail_email, P, P},
    {&col_extensions_mailbox_group, P, P},
    {&col_extensions_moh, P, P},
    {&col_extensions_melody, P, P},
    {&col_extensions_lastcall, P, P},
    {&col_extensions_total_reg, P, P},
    {&col_extensions_lync_username, P, P},
    {&col_extensions_lync_authname, P, P},
    {&col_extensions_lync_password, P, E},
    {&col_extensions_lync_uuid, P, P},
    {&col_extensions_extcall, P, P},
    {&col_extensions_extts, P, P},
    {&col_extensions_euse, I, P},
    {&col_extensions_actsync_username, P, P},
    {&col_extensions_actsync_password, P, E},
    {&col_extensions_actsync_address, P, P},
    {&col_extensions_actsync_cert, P, P},
    {&col_extensions_actsync_calendar, P, P},
    {&col_extensions_actsync_room, P, P},
    {&col_extensions_actsync_timer, P, P},
    {&col_extensions_carddav_email, P, P},
    {&col_extensions_xmpp_adr, P, P},
    {&col_extensions_wrtc_register, P, P},
    {&col_extensions_crm_username, P, P},
    {&col_extensions_crm_password, P, E},
    {&col_extensions_crm_address, P, P},
    {&col_extensions_crm_type, P, P},
    {&col_extensions_ui_data, P, P},
    {&col_extensions_counterpath, P, P},
    {&col_extensions_cp_group, P, P},
    {&col_extensions_cp_servicelevel, P, P},
    {&col_extensions_zoiper, P, P},
    {&col_extensions_score_found, P, P},
    {&col_extensions_score_not_found, P, P},
    {&col_extensions_disable_cell, P, P},
    {&col_extensions_disable_app, P, P},
    {&col_extensions_disable_voip, P, P},
    {&col_extensions_voice2text, P, P},
    {&col_extensions_appexts, P, P},
    {&col_extensions_appcalls, P, P},
};
const schema_column apptokens_columns[] = {
    {&col_apptokens_token, I, P},
    {&col_apptokens_user, I, P},
    {&col_apptokens_expires, P, P},
};
const schema_column emails_columns[] = {
    {&col_emails_adr, I, P},
    {&col_emails_body, P, P},
    {&col_emails_retry, P, P},
    {&col_emails_domain, P, P},
    {&col_emails_to, P, P},
    {&col_emails_addresses, P, P},
    {&col_emails_header, P, P},
};
const schema_column extlog_columns[] = {
    {&col_extlog_u, I, P},
    {&col_extlog_t, P, P},
    {&col_extlog_a, P, P},
    {&col_extlog_w, P, P},
    {&col_extlog_m, P, P},
};
const schema_column login_columns[] = {
    {&col_login_e, I, P},
    {&col_login_g, I, P},
    {&col_login_t, P, P},
    {&col_login_a, P, P},
    {&col_login_r, P, P},
};
const schema_column weblogin_columns[] = {
    {&col_weblogin_account, I, P},
    {&col_weblogin_domain, I, P},
    {&col_weblogin_url, P, P},
    {&col_weblogin_address, P, P},
    {&col_weblogin_stamp, P, P},
    {&col_weblogin_failures, P, P},
    {&col_weblogin_success, P, P},
    {&col_weblogin_ua, P, P},
};
const schema_column macs_columns[] = {
    {&col_macs_adr, I, P},
    {&col_macs_macpin, P, E},
    {&col_macs_domain, I, P},
    {&col_macs_user, I, P},
    {&col_macs_pass, P, E},
    {&col_macs_buttons, P, P},
    {&col_macs_templ, I, P},
    {&col_macs_vendor, P, P},
    {&col_macs_model, P, P},
    {&col_macs_version, P, P},
    {&col_macs_check_sync, P, P},
    {&col_macs_rps, P, P},
};
const schema_column btmpl_columns[] = {
    {&col_btmpl_name, P, P},
    {&col_btmpl_domain, I, P},
    {&col_btmpl_buttons, P, P},
    {&col_btmpl_models, P, P},
    {&col_btmpl_defaults, P, P},
};
const schema_column cells_columns[] = {
    {&col_cells_number, I, P},
    {&col_cells_user, I, P},
    {&col_cells_out, P, P},
};
const schema_column attendants_columns[] = {
    {&col_attendants_wavfile, P, P},
    {&col_attendants_wf1, P, P},
    {&col_attendants_wf2, P, P},
    {&col_attendants_wf3, P, P},
    {&col_attendants_wf4, P, P},
    {&col_attendants_wf5, P, P},
    {&col_attendants_wc1, P, P},
    {&col_attendants_wc2, P, P},
    {&col_attendants_wc3, P, P},
    {&col_attendants_wc4, P, P},
    {&col_attendants_wc5, P, P},
    {&col_attendants_flag, P, P},
    {&col_attendants_night, P, P},
    {&col_attendants_timeout, P, P},
    {&col_attendants_operator, P, P},
    {&col_attendants_name_trigger, P, P},
    {&col_attendants_min_digits, P, P},
    {&col_attendants_first_lang, P, P},
    {&col_attendants_second_lang, P, P},
    {&col_attendants_code_0, P, P},
    {&col_attendants_code_1, P, P},
    {&col_attendants_code_2, P, P},
    {&col_attendants_code_3, P, P},
    {&col_attendants_code_4, P, P},
    {&col_attendants_code_5, P, P},
    {&col_attendants_code_6, P, P},
    {&col_attendants_code_7, P, P},
    {&col_attendants_code_8, P, P},
    {&col_attendants_code_9, P, P},
    {&col_attendants_input_0, P, P},
    {&col_attendants_input_1, P, P},
    {&col_attendants_input_2, P, P},
    {&col_attendants_input_3, P, P},
    {&col_attendants_input_4, P, P},
    {&col_attendants_input_5, P, P},
    {&col_attendants_input_6, P, P},
    {&col_attendants_input_7, P, P},
    {&col_attendants_input_8, P, P},
    {&col_attendants_input_9, P, P},
    {&col_attendants_prompt_0, P, P},
    {&col_attendants_prompt_1, P, P},
    {&col_attendants_prompt_2, P, P},
    {&col_attendants_prompt_3, P, P},
    {&col_attendants_prompt_4, P, P},
    {&col_attendants_prompt_5, P, P},
    {&col_attendants_prompt_6, P, P},
    {&col_attendants_prompt_7, P, P},
    {&col_attendants_prompt_8, P, P},
    {&col_attendants_prompt_9, P, P},
    {&col_attendants_def_gap, P, P},
    {&col_attendants_gap_0, P, P},
    {&col_attendants_gap_1, P, P},
    {&col_attendants_gap_2, P, P},
    {&col_attendants_gap_3, P, P},
    {&col_attendants_gap_4, P, P},
    {&col_attendants_gap_5, P, P},
    {&col_attendants_gap_6, P, P},
    {&col_attendants_gap_7, P, P},
    {&col_attendants_gap_8, P, P},
    {&col_attendants_gap_9, P, P},
    {&col_attendants_completion, P, P},
    {&col_attendants_action, P, P},
    {&col_attendants_parameter, P, P},
    {&col_attendants_record_code, P, P},
    {&col_attendants_record_ext, P, P},
    {&col_attendants_verify, P, P},
    {&col_attendants_hangup, P, P},
    {&col_attendants_display, P, P},
    {&col_attendants_se, P, P},
    {&col_attendants_sd, P, P},
    {&col_attendants_sl, P, P},
    {&col_attendants_answer_wait, P, P},
    {&col_attendants_welcome_loop, P, P},
    {&col_attendants_special_key, P, P},
    {&col_attendants_play_def, P, P},
    {&col_attendants_def_file, P, P},
    {&col_attendants_name_confirm, P, P},
    {&col_attendants_moh, P, P},
    {&col_attendants_muting, P, P},
    {&col_attendants_from_header, P, P},
    {&col_attendants_att_vpa, P, P},
    {&col_attendants_anonymous_dest, P, P},
    {&col_attendants_announce, P, P},
    {&col_attendants_digit_timeout, P, P},
};
const schema_column autocallback_columns[] = {
    {&col_autocallback_fuser, P, P},
    {&col_autocallback_tuser, P, P},
    {&col_autocallback_number, P, P},
    {&col_autocallback_ts, P, P},
    {&col_autocallback_active, P, P},
};
const schema_column callingcards_columns[] = {
    {&col_callingcards_display, P, P},
    {&col_callingcards_block_cid, P, P},
    {&col_callingcards_num_id, P, P},
    {&col_callingcards_intern, P, P},
    {&col_callingcards_callback, P, P},
    {&col_callingcards_balthres, P, P},
    {&col_callingcards_autodial, P, P},
};
const schema_column hunts_columns[] = {
    {&col_hunts_st1_ext, P, P},
    {&col_hunts_st1_dur, P, P},
    {&col_hunts_st1_miss, P, P},
    {&col_hunts_st2_ext, P, P},
    {&col_hunts_st2_dur, P, P},
    {&col_hunts_st2_miss, P, P},
    {&col_hunts_st3_ext, P, P},
    {&col_hunts_st3_dur, P, P},
    {&col_hunts_st3_miss, P, P},
    {&col_hunts_st4_ext, P, P},
    {&col_hunts_melody, P, P},
    {&col_hunts_from_header, P, P},
    {&col_hunts_display, P, P},
    {&col_hunts_flag, P, P},
    {&col_hunts_night, P, P},
    {&col_hunts_rec, P, P},
    {&col_hunts_moh, P, P},
    {&col_hunts_conn_sym, P, P},
    {&col_hunts_ncf, P, P},
    {&col_hunts_hunt_anonymous_dest, P, P},
    {&col_hunts_email, P, P},
    {&col_hunts_connect, P, P},
    {&col_hunts_crm_account, P, P},
    {&col_hunts_ext_blink, P, P},
    {&col_hunts_algo, P, P},
    {&col_hunts_state, P, P},
    {&col_hunts_fra, P, P},
    {&col_hunts_allow_redirect, P, P},
    {&col_hunts_announce, P, P},
};
const schema_column hoots_columns[] = {
    {&col_hoots_ext, P, P},
    {&col_hoots_display, P, P},
    {&col_hoots_mode, P, P},
    {&col_hoots_ip, P, P},
    {&col_hoots_codec, P, P},
    {&col_hoots_record, P, P},
    {&col_hoots_playback, P, P},
    {&col_hoots_wavfile, P, P},
    {&col_hoots_announce, P, P},
    {&col_hoots_p2p, P, P},
    {&col_hoots_email, P, P},
    {&col_hoots_emailstart, P, P},
    {&col_hoots_transfer, P, P},
    {&col_hoots_start_page_audio, P, P},
    {&col_hoots_end_page_audio, P, P},
    {&col_hoots_acturl_settings, P, P},
    {&col_hoots_call_mode, P, P},
    {&col_hoots_call_first, P, P},
};
const schema_column srvflags_columns[] = {
    {&col_srvflags_state, P, P},
    {&col_srvflags_last, P, P},
    {&col_srvflags_display, P, P},
    {&col_srvflags_allow_ext, P, P},
    {&col_srvflags_pin, P, E},
    {&col_srvflags_mode, I, P},
    {&col_srvflags_invert, P, P},
    {&col_srvflags_mon, P, P},
    {&col_srvflags_tue, P, P},
    {&col_srvflags_wed, P, P},
    {&col_srvflags_thu, P, P},
    {&col_srvflags_fri, P, P},
    {&col_srvflags_sat, P, P},
    {&col_srvflags_sun, P, P},
    {&col_srvflags_holiday, P, P},
    {&col_srvflags_hol, P, P},
    {&col_srvflags_sound, P, P},
    {&col_srvflags_today, P, P},
    {&col_srvflags_tz, P, P},
    {&col_srvflags_page, P, P},
    {&col_srvflags_audio1, P, P},
    {&col_srvflags_audio2, P, P},
};
const schema_column ivrnodes_columns[] = {
    {&col_ivrnodes_wavfile, P, P},
    {&col_ivrnodes_match, P, P},
    {&col_ivrnodes_match_from, P, P},
    {&col_ivrnodes_match_to, P, P},
    {&col_ivrnodes_soap_uri, P, P},
    {&col_ivrnodes_display, P, P},
    {&col_ivrnodes_timeout, P, P},
    {&col_ivrnodes_mute, P, P},
    {&col_ivrnodes_language, P, P},
    {&col_ivrnodes_acturl_settings, P, P},
    {&col_ivrnodes_acturl_regex, P, P},
    {&col_ivrnodes_csta, P, P},
    {&col_ivrnodes_rec, P, P},
};
const schema_column alerts_columns[] = {
    {&col_alerts_name, P, P},
};
const schema_column acds_columns[] = {
    {&col_acds_wavfile0, P, P},
    {&col_acds_wavfile1, P, P},
    {&col_acds_wavfile2, P, P},
    {&col_acds_wavfile3, P, P},
    {&col_acds_wavfile4, P, P},
    {&col_acds_wavfile5, P, P},
    {&col_acds_wavfile6, P, P},
    {&col_acds_wavfile7, P, P},
    {&col_acds_wavfile8, P, P},
    {&col_acds_wavfile9, P, P},
    {&col_acds_flag0, P, P},
    {&col_acds_flag1, P, P},
    {&col_acds_flag2, P, P},
    {&col_acds_flag3, P, P},
    {&col_acds_flag4, P, P},
    {&col_acds_flag5, P, P},
    {&col_acds_flag6, P, P},
    {&col_acds_flag7, P, P},
    {&col_acds_flag8, P, P},
    {&col_acds_flag9, P, P},
    {&col_acds_cond1, P, P},
    {&col_acds_cond2, P, P},
    {&col_acds_cond3, P, P},
    {&col_acds_cond4, P, P},
    {&col_acds_cond5, P, P},
    {&col_acds_parm1, P, P},
    {&col_acds_parm2, P, P},
    {&col_acds_parm3, P, P},
    {&col_acds_parm4, P, P},
    {&col_acds_parm5, P, P},
    {&col_acds_color1, P, P},
    {&col_acds_color2, P, P},
    {&col_acds_color3, P, P},
    {&col_acds_color4, P, P},
    {&col_acds_color5, P, P},
    {&col_acds_all_agents, P, P},
    {&col_acds_pool1, P, P},
    {&col_acds_pool2, P, P},
    {&col_acds_pool3, P, P},
    {&col_acds_pool4, P, P},
    {&col_acds_pool5, P, P},
    {&col_acds_gap_time, P, P},
    {&col_acds_ignore_login, P, P},
    {&col_acds_distribution, P, P},
    {&col_acds_recover_time, P, P},
    {&col_acds_melody, P, P},
    {&col_acds_ecf, P, P},
    {&col_acds_ecc, P, P},
    {&col_acds_im, P, P},
    {&col_acds_timeout, P, P},
    {&col_acds_redirect, P, P},
    {&col_acds_act0, P, P},
    {&col_acds_act1, P, P},
    {&col_acds_act2, P, P},
    {&col_acds_act3, P, P},
    {&col_acds_act4, P, P},
    {&col_acds_act5, P, P},
    {&col_acds_act6, P, P},
    {&col_acds_act7, P, P},
    {&col_acds_act8, P, P},
    {&col_acds_act9, P, P},
    {&col_acds_key0, P, P},
    {&col_acds_key1, P, P},
    {&col_acds_key2, P, P},
    {&col_acds_key3, P, P},
    {&col_acds_key4, P, P},
    {&col_acds_key5, P, P},
    {&col_acds_key6, P, P},
    {&col_acds_key7, P, P},
    {&col_acds_key8, P, P},
    {&col_acds_key9, P, P},
    {&col_acds_keyf, P, P},
    {&col_acds_flag, P, P},
    {&col_acds_night, P, P},
    {&col_acds_speed_limit, P, P},
    {&col_acds_last_state, P, P},
    {&col_acds_from_header, P, P},
    {&col_acds_display, P, P},
    {&col_acds_algorithm, P, P},
    {&col_acds_ipos, P, P},
    {&col_acds_delay, P, P},
    {&col_acds_usage, P, P},
    {&col_acds_jump, P, P},
    {&col_acds_contyp, P, P},
    {&col_acds_wait_time, P, P},
    {&col_acds_wait_dest, P, P},
    {&col_acds_acd_anonymous_dest, P, P},
    {&col_acds_moh, P, P},
    {&col_acds_ringback, P, P},
    {&col_acds_add_cmc, P, P},
    {&col_acds_add_adr, P, P},
    {&col_acds_last_adr, P, P},
    {&col_acds_offer_callback, P, P},
    {&col_acds_announce_callback, P, P},
    {&col_acds_callback_dialplan, P, P},
    {&col_acds_minstaff, P, P},
    {&col_acds_rec, P, P},
    {&col_acds_policy, P, P},
    {&col_acds_readpos, P, P},
    {&col_acds_posthres, P, P},
    {&col_acds_readrec, P, P},
    {&col_acds_readwait, P, P},
    {&col_acds_lastwait, P, P},
    {&col_acds_autologout, P, P},
    {&col_acds_prio, P, P},
    {&col_acds_maxcall, P, P},
    {&col_acds_multicall, P, P},
    {&col_acds_parallel_ring, P, P},
    {&col_acds_soap_welcome, P, P},
    {&col_acds_muting, P, P},
    {&col_acds_ncf, P, P},
    {&col_acds_max_call_action, P, P},
    {&col_acds_max_call_dest, P, P},
    {&col_acds_connect, P, P},
    {&col_acds_hangup_policy, P, P},
    {&col_acds_wuc, P, P},
    {&col_acds_callup, P, P},
    {&col_acds_cudis, P, P},
    {&col_acds_cuma, P, P},
    {&col_acds_cumw, P, P},
    {&col_acds_cumt, P, P},
    {&col_acds_cuto, P, P},
    {&col_acds_cuco, P, P},
    {&col_acds_cugap, P, P},
    {&col_acds_crm_account, P, P},
    {&col_acds_ext_blink, P, P},
    {&col_acds_missed_duration, P, P},
    {&col_acds_add_missed, P, P},
    {&col_acds_change_callerid, P, P},
    {&col_acds_midnight_logout, P, P},
    {&col_acds_rate_method, P, P},
    {&col_acds_rate_trigger, P, P},
    {&col_acds_rate_redirect, P, P},
    {&col_acds_allow_redirect, P, P},
    {&col_acds_announce, P, P},
};
const schema_column conferences_columns[] = {
    {&col_conferences_name, P, P},
    {&col_conferences_type, P, P},
    {&col_conferences_pin, I, E},
    {&col_conferences_upin, I, E},
    {&col_conferences_length, P, P},
    {&col_conferences_intro, P, P},
    {&col_conferences_language, P, P},
    {&col_conferences_moh, P, P},
    {&col_conferences_numbers, P, P},
    {&col_conferences_limit, P, P},
    {&col_conferences_conflangs, P, P},
    {&col_conferences_mod_enter, P, P},
    {&col_conferences_mod_exit, P, P},
    {&col_conferences_record, P, P},
    {&col_conferences_compress, P, P},
};
const schema_column orbits_columns[] = {
    {&col_orbits_name, P, P},
    {&col_orbits_moh, P, P},
    {&col_orbits_reminder, P, P},
    {&col_orbits_destination, P, P},
    {&col_orbits_msg, P, P},
};
const schema_column schedules_columns[] = {
    {&col_schedules_id, I, P},
    {&col_schedules_name, P, P},
    {&col_schedules_upin, I, E},
    {&col_schedules_mpin, I, E},
    {&col_schedules_start, P, P},
    {&col_schedules_end, P, P},
    {&col_schedules_moderator, I, P},
    {&col_schedules_emails, P, P},
    {&col_schedules_numbers, P, P},
    {&col_schedules_record, P, P},
    {&col_schedules_mod_enter, P, P},
    {&col_schedules_mod_exit, P, P},
    {&col_schedules_initiate_call, I, P},
    {&col_schedules_status, P, P},
};
const schema_column wipers_columns[] = {
    {&col_wipers_context, I, P},
    {&col_wipers_name, I, P},
    {&col_wipers_info, P, P},
    {&col_wipers_domain, P, P},
};
const schema_column registrations_columns[] = {
    {&col_registrations_domain, I, P},
    {&col_registrations_from, P, P},
    {&col_registrations_to, P, P},
    {&col_registrations_fuser, I, P},
    {&col_registrations_tuser, I, P},
    {&col_registrations_start, P, P},
    {&col_registrations_accounted, P, P},
    {&col_registrations_date, P, P},
    {&col_registrations_ad, P, P},
    {&col_registrations_contact, P, P},
    {&col_registrations_instance, I, P},
    {&col_registrations_callid, I, P},
    {&col_registrations_event, I, P},
    {&col_registrations_parameter, I, P},
    {&col_registrations_www, P, P},
    {&col_registrations_user_agent, P, P},
    {&col_registrations_adr, P, P},
    {&col_registrations_socket, P, P},
    {&col_registrations_body, P, P},
    {&col_registrations_ct, P, P},
    {&col_registrations_un, P, P},
};
const schema_column regidx_columns[] = {
    {&col_regidx_user, I, P},
    {&col_regidx_reg, I, P},
    {&col_regidx_event, I, P},
};
const schema_column fcmregs_columns[] = {
    {&col_fcmregs_token, I, P},
    {&col_fcmregs_ref, P, P},
    {&col_fcmregs_device, I, P},
    {&col_fcmregs_ts, P, P},
    {&col_fcmregs_domain, I, P},
    {&col_fcmregs_user, I, P},
    {&col_fcmregs_ua, P, P},
};
const schema_column dial_plan_columns[] = {
    {&col_dial_plan_name, P, P},
    {&col_dial_plan_domain, I, P},
    {&col_dial_plan_global, I, P},
    {&col_dial_plan_dnc, P, P},
    {&col_dial_plan_glob, P, P},
    {&col_dial_plan_starcodes, P, P},
    {&col_dial_plan_internal, P, P},
};
const schema_column dial_plan_entry_columns[] = {
    {&col_dial_plan_entry_id, I, P},
    {&col_dial_plan_entry_preference, P, P},
    {&col_dial_plan_entry_trunk, P, P},
    {&col_dial_plan_entry_pattern, P, P},
    {&col_dial_plan_entry_replacement, P, P},
    {&col_dial_plan_entry_cmc, P, P},
    {&col_dial_plan_entry_sf, P, P},
    {&col_dial_plan_entry_dis, P, P},
};
const schema_column cobjs_columns[] = {
    {&col_cobjs_id, I, P},
    {&col_cobjs_leg, P, P},
    {&col_cobjs_ofrom, P, P},
    {&col_cobjs_oto, P, P},
    {&col_cobjs_from, P, P},
    {&col_cobjs_to, P, P},
    {&col_cobjs_t0, P, P},
    {&col_cobjs_t1, P, P},
    {&col_cobjs_sc, P, P},
    {&col_cobjs_ss, P, P},
    {&col_cobjs_st, P, P},
    {&col_cobjs_ds, P, P},
    {&col_cobjs_dw, P, P},
    {&col_cobjs_dr, P, P},
    {&col_cobjs_dt, P, P},
    {&col_cobjs_hs, P, P},
    {&col_cobjs_dh, P, P},
    {&col_cobjs_tr, P, P},
    {&col_cobjs_state, P, P},
    {&col_cobjs_type, I, P},
    {&col_cobjs_is, I, P},
    {&col_cobjs_if, P, P},
    {&col_cobjs_i1, P, P},
    {&col_cobjs_i2, P, P},
    {&col_cobjs_i3, P, P},
    {&col_cobjs_i4, I, P},
    {&col_cobjs_i5, P, P},
    {&col_cobjs_i6, P, P},
    {&col_cobjs_i7, P, P},
    {&col_cobjs_i8, P, P},
    {&col_cobjs_iu, I, P},
    {&col_cobjs_il, I, P},
    {&col_cobjs_ia, I, P},
    {&col_cobjs_domain, I, P},
    {&col_cobjs_clip, P, P},
    {&col_cobjs_flag, P, P},
    {&col_cobjs_lang, P, P},
    {&col_cobjs_diversion, P, P},
    {&col_cobjs_loop, P, P},
    {&col_cobjs_cmc, P, P},
    {&col_cobjs_priority, P, P},
    {&col_cobjs_tp, P, P},
    {&col_cobjs_cdrid, P, P},
    {&col_cobjs_dialplan, P, P},
    {&col_cobjs_history, P, P},
    {&col_cobjs_wuc, P, P},
    {&col_cobjs_score, P, P},
    {&col_cobjs_pcap, P, P},
    {&col_cobjs_dtmf, P, P},
    {&col_cobjs_missed, P, P},
    {&col_cobjs_rating, P, P},
    {&col_cobjs_referred_by, P, P},
    {&col_cobjs_melody, P, P},
    {&col_cobjs_nolog, I, P},
};
const schema_column legs_columns[] = {
    {&col_legs_ref, I, P},
    {&col_legs_id, I, P},
    {&col_legs_domain, I, P},
    {&col_legs_cid, I, P},
    {&col_legs_ext, I, P},
    {&col_legs_trunk, I, P},
    {&col_legs_reg, P, P},
    {&col_legs_inbound, P, P},
    {&col_legs_from, P, P},
    {&col_legs_to, P, P},
    {&col_legs_ppi, P, P},
    {&col_legs_pai, P, P},
    {&col_legs_rpi, P, P},
    {&col_legs_state, I, P},
    {&col_legs_prevstate, P, P},
    {&col_legs_code, P, P},
    {&col_legs_start, P, P},
    {&col_legs_ring, P, P},
    {&col_legs_connect, P, P},
    {&col_legs_stamp, P, P},
    {&col_legs_last, P, P},
    {&col_legs_dtmfhist, P, P},
    {&col_legs_party, P, P},
    {&col_legs_cu, P, P},
    {&col_legs_cr, P, P},
    {&col_legs_cl, P, P},
    {&col_legs_cp, P, P},
    {&col_legs_cd, P, P},
    {&col_legs_cn, P, P},
    {&col_legs_cc, P, P},
    {&col_legs_rate, P, P},
    {&col_legs_sec, P, P},
    {&col_legs_codec, P, P},
    {&col_legs_ua, P, P},
    {&col_legs_tap, P, P},
    {&col_legs_listener, I, P},
    {&col_legs_source, P, P},
    {&col_legs_rm, P, P},
    {&col_legs_reci, P, P},
    {&col_legs_prio, P, P},
    {&col_legs_stat, P, P},
    {&col_legs_number, P, P},
    {&col_legs_reason, P, P},
    {&col_legs_redirect, P, P},
    {&col_legs_cell_leg, P, P},
    {&col_legs_history, P, P},
    {&col_legs_moh, P, P},
    {&col_legs_teamshold, P, P},
    {&col_legs_refnot, P, P},
    {&col_legs_cdrinfo, P, P},
};
const schema_column syncedcontacts_columns[] = {
    {&col_syncedcontacts_domain, I, P},
    {&col_syncedcontacts_user, I, P},
    {&col_syncedcontacts_display_number, P, P},
    {&col_syncedcontacts_number, I, P},
    {&col_syncedcontacts_number2, I, P},
    {&col_syncedcontacts_mobile, I, P},
    {&col_syncedcontacts_first, P, P},
    {&col_syncedcontacts_name, P, P},
    {&col_syncedcontacts_type, P, P},
    {&col_syncedcontacts_agent, P, P},
};
const schema_column adrbook_columns[] = {
    {&col_adrbook_domain, I, P},
    {&col_adrbook_user, I, P},
    {&col_adrbook_number, I, P},
    {&col_adrbook_mobile, I, P},
    {&col_adrbook_fax, I, P},
    {&col_adrbook_first, P, P},
    {&col_adrbook_name, P, P},
    {&col_adrbook_company, P, P},
    {&col_adrbook_email, P, P},
    {&col_adrbook_position, P, P},
    {&col_adrbook_speed, I, P},
    {&col_adrbook_display_number, P, P},
    {&col_adrbook_display_mobile, P, P},
    {&col_adrbook_display_fax, P, P},
    {&col_adrbook_type, P, P},
    {&col_adrbook_tag, P, P},
    {&col_adrbook_cmc, I, P},
    {&col_adrbook_comment, P, P},
    {&col_adrbook_expires, I, P},
    {&col_adrbook_agent, P, P},
    {&col_adrbook_dnc, P, P},
    {&col_adrbook_melody, P, P},
    {&col_adrbook_category, I, P},
};
const schema_column chat_columns[] = {
    {&col_chat_r, I, P},
    {&col_chat_i, P, P},
    {&col_chat_c, P, P},
    {&col_chat_t, P, P},
    {&col_chat_p, P, P},
    {&col_chat_m, P, P},
};
const schema_column chist_columns[] = {
    {&col_chist_n, I, P},
    {&col_chist_e, I, P},
    {&col_chist_u, I, P},
    {&col_chist_l, I, P},
    {&col_chist_d, I, P},
    {&col_chist_r, I, P},
    {&col_chist_s, P, P},
};
const schema_column messages_columns[] = {
    {&col_messages_user, I, P},
    {&col_messages_from, P, P},
    {&col_messages_to, P, P},
    {&col_messages_dest, P, P},
    {&col_messages_did, P, P},
    {&col_messages_start, I, P},
    {&col_messages_duration, P, P},
    {&col_messages_new, P, P},
    {&col_messages_urgent, P, P},
    {&col_messages_type, I, P},
    {&col_messages_filename, I, P},
    {&col_messages_comment, I, P},
    {&col_messages_callid, I, P},
    {&col_messages_avail, P, P},
    {&col_messages_when, P, P},
    {&col_messages_delcopy, P, P},
    {&col_messages_text, P, P},
    {&col_messages_mp3, P, P},
};
const schema_column trunks_columns[] = {
    {&col_trunks_name, P, P},
    {&col_trunks_type, P, P},
    {&col_trunks_domain, I, P},
    {&col_trunks_code, P, P},
    {&col_trunks_uuid, P, P},
    {&col_trunks_dir, P, P},
    {&col_trunks_dis, P, P},
    {&col_trunks_global, I, P},
    {&col_trunks_reg_display, P, P},
    {&col_trunks_reg_account, P, P},
    {&col_trunks_reg_registrar, P, P},
    {&col_trunks_wrtc_dest_name, P, P},
    {&col_trunks_wrtc_dest_number, P, P},
    {&col_trunks_reg_keep, P, P},
    {&col_trunks_reg_user, P, P},
    {&col_trunks_reg_pass, P, E},
    {&col_trunks_require, P, P},
    {&col_trunks_other_headers, P, P},
    {&col_trunks_icid, P, P},
    {&col_trunks_bcp, P, P},
    {&col_trunks_outbound_proxy, P, P},
    {&col_trunks_remote_party, P, P},
    {&col_trunks_dial_extension, P, P},
    {&col_trunks_status, P, P},
    {&col_trunks_minor, P, P},
    {&col_trunks_staadr, P, P},
    {&col_trunks_trusted, P, P},
    {&col_trunks_redirect, P, P},
    {&col_trunks_rfcrtp, P, P},
    {&col_trunks_behind_nat, P, P},
    {&col_trunks_rtcpxr, P, P},
    {&col_trunks_use_sdes, P, P},
    {&col_trunks_use_uuid, P, P},
    {&col_trunks_pidflo, P, P},
    {&col_trunks_info_agent, P, P},
    {&col_trunks_reregister_dns, P, P},
    {&col_trunks_use_history, P, P},
    {&col_trunks_ring180, P, P},
    {&col_trunks_t38_enabled, P, P},
    {&col_trunks_earlymedia, P, P},
    {&col_trunks_failover, P, P},
    {&col_trunks_glob, P, P},
    {&col_trunks_country_code, P, P},
    {&col_trunks_area_code, P, P},
    {&col_trunks_request_timeout, P, P},
    {&col_trunks_codecs, P, P},
    {&col_trunks_codec_lock, P, P},
    {&col_trunks_codec_count, P, P},
    {&col_trunks_pcap, I, P},
    {&col_trunks_spam, P, P},
    {&col_trunks_stir, P, P},
    {&col_trunks_expires, P, P},
    {&col_trunks_fraction, P, P},
    {&col_trunks_minimum, P, P},
    {&col_trunks_send_email, P, P},
    {&col_trunks_from_user, P, P},
    {&col_trunks_from_source, P, P},
    {&col_trunks_tel, P, P},
    {&col_trunks_analog, P, P},
    {&col_trunks_rtp_begin, P, P},
    {&col_trunks_rtp_end, P, P},
    {&col_trunks_sip_port, P, P},
    {&col_trunks_prack, P, P},
    {&col_trunks_sdpreq, P, P},
    {&col_trunks_ice, P, P},
    {&col_trunks_use_epid, P, P},
    {&col_trunks_dtmf, P, P},
    {&col_trunks_aadr, P, P},
    {&col_trunks_interoffice, P, P},
    {&col_trunks_dialplan, P, P},
    {&col_trunks_dtmf_mode, P, P},
    {&col_trunks_hru, P, P},
    {&col_trunks_hf, P, P},
    {&col_trunks_ht, P, P},
    {&col_trunks_hpai, P, P},
    {&col_trunks_hppi, P, P},
    {&col_trunks_hrpi, P, P},
    {&col_trunks_hpr, P, P},
    {&col_trunks_hcv, P, P},
    {&col_trunks_ignore_18x_sdp, P, P},
    {&col_trunks_cid_update, P, P},
    {&col_trunks_contact_hdr, P, P},
    {&col_trunks_user_defined_hdr, P, P},
    {&col_trunks_hd, P, P},
    {&col_trunks_cobusy, P, P},
    {&col_trunks_codest, P, P},
    {&col_trunks_teams, I, P},
    {&col_trunks_prefix, P, P},
    {&col_trunks_ani_regular, P, P},
    {&col_trunks_ani_emergency, P, P},
    {&col_trunks_line, P, E},
};
const schema_column colines_columns[] = {
    {&col_colines_trunk, I, P},
    {&col_colines_type, P, P},
    {&col_colines_leg, I, P},
    {&col_colines_user, I, P},
    {&col_colines_ts, P, P},
    {&col_colines_on, P, P},
    {&col_colines_ov, P, P},
    {&col_colines_oh, P, P},
    {&col_colines_in, P, P},
    {&col_colines_iv, P, P},
    {&col_colines_ih, P, P},
};
const schema_column mohs_columns[] = {
    {&col_mohs_name, P, P},
    {&col_mohs_type, P, P},
    {&col_mohs_seek, P, P},
    {&col_mohs_file, P, P},
    {&col_mohs_volume, P, P},
    {&col_mohs_domain, I, P},
    {&col_mohs_act0, P, P},
    {&col_mohs_act1, P, P},
    {&col_mohs_act2, P, P},
    {&col_mohs_act3, P, P},
    {&col_mohs_act4, P, P},
    {&col_mohs_act5, P, P},
    {&col_mohs_act6, P, P},
    {&col_mohs_act7, P, P},
    {&col_mohs_act8, P, P},
    {&col_mohs_act9, P, P},
    {&col_mohs_acts, P, P},
    {&col_mohs_actp, P, P},
    {&col_mohs_key0, P, P},
    {&col_mohs_key1, P, P},
    {&col_mohs_key2, P, P},
    {&col_mohs_key3, P, P},
    {&col_mohs_key4, P, P},
    {&col_mohs_key5, P, P},
    {&col_mohs_key6, P, P},
    {&col_mohs_key7, P, P},
    {&col_mohs_key8, P, P},
    {&col_mohs_key9, P, P},
    {&col_mohs_keys, P, P},
    {&col_mohs_keyp, P, P},
};
const schema_column audiofiles_columns[] = {
    {&col_audiofiles_name, P, P},
    {&col_audiofiles_atype, P, P},
    {&col_audiofiles_desc, P, P},
    {&col_audiofiles_domain, I, P},
};
const schema_column pnp_parms_columns[] = {
    {&col_pnp_parms_domain, I, P},
    {&col_pnp_parms_user, I, P},
    {&col_pnp_parms_name, I, P},
    {&col_pnp_parms_value, P, P},
};
const schema_column accesslist_columns[] = {
    {&col_accesslist_adr, P, P},
    {&col_accesslist_mask, P, P},
    {&col_accesslist_type, P, P},
    {&col_accesslist_comment, P, P},
};
const schema_column webpages_columns[] = {
    {&col_webpages_name, I, P},
    {&col_webpages_domain, I, P},
    {&col_webpages_user, I, P},
    {&col_webpages_content, P, P},
    {&col_webpages_original, P, P},
    {&col_webpages_comment, P, P},
    {&col_webpages_timestamp, P, P},
};
const schema_column certificates_columns[] = {
    {&col_certificates_private, P, E},
    {&col_certificates_public, P, P},
    {&col_certificates_subject, I, P},
    {&col_certificates_type, P, P},
};
const schema_column locations_columns[] = {
    {&col_locations_domain, I, P},
    {&col_locations_name, P, P},
    {&col_locations_comment, P, P},
    {&col_locations_street, P, P},
    {&col_locations_apartment, P, P},
    {&col_locations_city, P, P},
    {&col_locations_state, P, P},
    {&col_locations_zip, P, P},
    {&col_locations_country, P, P},
    {&col_locations_latitude, P, P},
    {&col_locations_longitude, P, P},
    {&col_locations_timestamp, P, P},
    {&col_locations_url, P, P},
};
const schema_column images_columns[] = {
    {&col_images_domain, I, P},
    {&col_images_user, I, P},
    {&col_images_category, P, P},
    {&col_images_content, P, P},
    {&col_images_mime, P, P},
    {&col_images_resolution, P, P},
    {&col_images_modified, P, P},
    {&col_images_version, P, P},
};
const schema_column billcfg_columns[] = {
    {&col_billcfg_name, P, P},
    {&col_billcfg_data, P, P},
    {&col_billcfg_rates, P, P},
};
const schema_column billdata_columns[] = {
    {&col_billdata_domain, P, P},
    {&col_billdata_month, P, P},
    {&col_billdata_year, P, P},
    {&col_billdata_day, P, P},
    {&col_billdata_read, P, P},
    {&col_billdata_ext, P, P},
    {&col_billdata_extm, P, P},
    {&col_billdata_extt, P, P},
    {&col_billdata_exth, P, P},
    {&col_billdata_extr, P, P},
    {&col_billdata_exta, P, P},
    {&col_billdata_extc, P, P},
    {&col_billdata_extl, P, P},
    {&col_billdata_acd, P, P},
    {&col_billdata_conf, P, P},
};
const schema_column billcdr_columns[] = {
    {&col_billcdr_d, I, P},
    {&col_billcdr_s, P, P},
    {&col_billcdr_y, I, P},
    {&col_billcdr_m, P, P},
    {&col_billcdr_r, P, P},
    {&col_billcdr_c, P, P},
    {&col_billcdr_t, P, P},
    {&col_billcdr_l, P, P},
};
const schema_column cdrt_columns[] = {
    {&col_cdrt_cid, I, P},
    {&col_cdrt_f, P, P},
    {&col_cdrt_t, P, P},
    {&col_cdrt_o, P, P},
    {&col_cdrt_r, P, P},
    {&col_cdrt_l, I, P},
    {&col_cdrt_i, I, P},
    {&col_cdrt_u, P, P},
    {&col_cdrt_d, I, P},
    {&col_cdrt_s, P, P},
    {&col_cdrt_c, P, P},
    {&col_cdrt_e, P, P},
    {&col_cdrt_k, P, P},
    {&col_cdrt_p, P, P},
    {&col_cdrt_vq, P, P},
    {&col_cdrt_cmc, P, P},
    {&col_cdrt_dtmf, P, P},
    {&col_cdrt_rec, P, P},
    {&col_cdrt_ruser, P, P},
    {&col_cdrt_y, P, P},
    {&col_cdrt_x, P, P},
    {&col_cdrt_tc, P, P},
    {&col_cdrt_mos, P, P},
};
const schema_column cdr_columns[] = {
    {&col_cdr_i, I, P},
    {&col_cdr_d, I, P},
    {&col_cdr_f, I, P},
    {&col_cdr_t, I, P},
    {&col_cdr_w, P, P},
    {&col_cdr_r, P, P},
    {&col_cdr_p, P, P},
    {&col_cdr_t0, P, P},
    {&col_cdr_t1, P, P},
    {&col_cdr_t2, P, P},
    {&col_cdr_y, I, P},
    {&col_cdr_n, I, P},
    {&col_cdr_calledback, P, P},
};
const schema_column cdre_columns[] = {
    {&col_cdre_cid, I, P},
    {&col_cdre_i, I, P},
    {&col_cdre_f, I, P},
    {&col_cdre_t, I, P},
    {&col_cdre_o, P, P},
    {&col_cdre_u, I, P},
    {&col_cdre_r, P, P},
    {&col_cdre_d, I, P},
    {&col_cdre_idle, P, P},
    {&col_cdre_s, P, P},
    {&col_cdre_sd, I, P},
    {&col_cdre_c, P, P},
    {&col_cdre_e, P, P},
    {&col_cdre_p, P, P},
    {&col_cdre_vq, P, P},
    {&col_cdre_ct, I, P},
    {&col_cdre_cmc, P, P},
    {&col_cdre_dtmf, P, P},
    {&col_cdre_y, P, P},
    {&col_cdre_xc, P, P},
    {&col_cdre_rd, I, P},
    {&col_cdre_dl, I, P},
    {&col_cdre_ua, P, P},
};
const schema_column cdri_columns[] = {
    {&col_cdri_cid, I, P},
    {&col_cdri_y, P, P},
    {&col_cdri_u, I, P},
    {&col_cdri_e, I, P},
    {&col_cdri_f, P, P},
    {&col_cdri_t, P, P},
    {&col_cdri_d, I, P},
    {&col_cdri_l, P, P},
    {&col_cdri_c, P, P},
    {&col_cdri_s, P, P},
    {&col_cdri_ds, I, P},
    {&col_cdri_di, P, P},
    {&col_cdri_dr, P, P},
    {&col_cdri_dt, P, P},
    {&col_cdri_dh, P, P},
    {&col_cdri_dl, P, P},
    {&col_cdri_r, P, P},
    {&col_cdri_ic, P, P},
    {&col_cdri_im, P, P},
};
const schema_column gstatm_columns[] = {
    {&col_gstatm_month, I, P},
    {&col_gstatm_group, I, P},
    {&col_gstatm_content, P, P},
};
const schema_column astatm_columns[] = {
    {&col_astatm_month, I, P},
    {&col_astatm_agent, I, P},
    {&col_astatm_group, I, P},
    {&col_astatm_content, P, P},
};
const schema_column gstatw_columns[] = {
    {&col_gstatw_week, I, P},
    {&col_gstatw_group, I, P},
    {&col_gstatw_content, P, P},
};
const schema_column astatw_columns[] = {
    {&col_astatw_week, I, P},
    {&col_astatw_agent, I, P},
    {&col_astatw_group, I, P},
    {&col_astatw_content, P, P},
};
const schema_column gstatd_columns[] = {
    {&col_gstatd_day, I, P},
    {&col_gstatd_group, I, P},
    {&col_gstatd_content, P, P},
};
const schema_column astatd_columns[] = {
    {&col_astatd_day, I, P},
    {&col_astatd_agent, I, P},
    {&col_astatd_group, I, P},
    {&col_astatd_content, P, P},
};
const schema_column gstath_columns[] = {
    {&col_gstath_hour, I, P},
    {&col_gstath_group, I, P},
    {&col_gstath_content, P, P},
};
const schema_column astath_columns[] = {
    {&col_astath_hour, I, P},
    {&col_astath_agent, I, P},
    {&col_astath_group, I, P},
    {&col_astath_content, P, P},
};
const schema_column recs_columns[] = {
    {&col_recs_c, I, P},
    {&col_recs_t, I, P},
    {&col_recs_r, I, P},
    {&col_recs_f, I, P},
    {&col_recs_a, I, P},
    {&col_recs_e, I, P},
    {&col_recs_d, I, P},
    {&col_recs_s, I, P},
    {&col_recs_F, I, P},
    {&col_recs_T, I, P},
    {&col_recs_D, P, P},
    {&col_recs_C, P, P},
    {&col_recs_n, P, P},
    {&col_recs_l, P, P},
};
const schema_column outbounds_columns[] = {
    {&col_outbounds_number, I, P},
    {&col_outbounds_name, P, P},
    {&col_outbounds_status, I, P},
    {&col_outbounds_time, P, P},
    {&col_outbounds_user, I, P},
    {&col_outbounds_atts, P, P},
    {&col_outbounds_pos, P, P},
};

}  // namespace

// Field order: name, memory table, disk table, columns, column count, binary
// rows, auto-create off, persist setting, found by name, cleared on restore.
const schema_table schema_catalogue[schema_table_count] = {
    {&tname_domains, &domains, nullptr, domains_columns, 270, false, false, -1, true, true},
    {&tname_domain_alias, &domain_alias, nullptr, domain_alias_columns, 2, false, false, -1, true, true},
    {&tname_users, &users, nullptr, users_columns, 45, false, false, -1, true, true},
    {&tname_user_alias, &user_alias, nullptr, user_alias_columns, 9, false, false, -1, true, true},
    {&tname_groups, &groups, nullptr, groups_columns, 5, false, false, -1, false, false},
    {&tname_group_members, &group_members, nullptr, group_members_columns, 3, false, false, -1, false, false},
    {&tname_group_access, &group_access, nullptr, group_access_columns, 2, false, false, -1, false, false},
    {&tname_group_permissions, &group_permissions, nullptr, group_permissions_columns, 2, false, false, -1, false, false},
    {&tname_admins, &admins, nullptr, admins_columns, 6, false, false, -1, false, false},
    {&tname_extensions, &extensions, nullptr, extensions_columns, 185, false, false, -1, true, true},
    {&tname_apptokens, &apptokens, nullptr, apptokens_columns, 3, false, false, -1, false, false},
    {&tname_emails, nullptr, &emails, emails_columns, 7, false, false, -1, true, false},
    {&tname_extlog, nullptr, &extlog, extlog_columns, 5, false, false, -1, true, false},
    {&tname_login, nullptr, &login, login_columns, 5, false, false, -1, true, true},
    {&tname_weblogin, nullptr, &weblogin, weblogin_columns, 8, false, false, -1, true, false},
    {&tname_macs, &macs, nullptr, macs_columns, 12, false, false, -1, true, false},
    {&tname_btmpl, &btmpl, nullptr, btmpl_columns, 5, true, false, -1, true, false},
    {&tname_cells, &cells, nullptr, cells_columns, 3, false, false, -1, true, false},
    {&tname_attendants, &attendants, nullptr, attendants_columns, 84, false, false, -1, true, true},
    {&tname_autocallback, &autocallback, nullptr, autocallback_columns, 5, false, false, -1, true, true},
    {&tname_callingcards, &callingcards, nullptr, callingcards_columns, 7, false, false, -1, true, true},
    {&tname_hunts, &hunts, nullptr, hunts_columns, 29, false, false, -1, true, true},
    {&tname_hoots, &hoots, nullptr, hoots_columns, 18, false, false, -1, true, true},
    {&tname_srvflags, &srvflags, nullptr, srvflags_columns, 22, false, false, -1, true, true},
    {&tname_ivrnodes, &ivrnodes, nullptr, ivrnodes_columns, 13, false, false, -1, true, true},
    {&tname_alerts, &alerts, nullptr, alerts_columns, 1, false, false, -1, true, false},
    {&tname_acds, &acds, nullptr, acds_columns, 135, false, false, -1, true, true},
    {&tname_conferences, &conferences, nullptr, conferences_columns, 15, false, false, -1, true, true},
    {&tname_orbits, &orbits, nullptr, orbits_columns, 5, false, false, -1, true, true},
    {&tname_schedules, &schedules, nullptr, schedules_columns, 14, false, false, -1, true, true},
    {&tname_wipers, &wipers, nullptr, wipers_columns, 4, false, false, -1, true, true},
    {&tname_registrations, &registrations, nullptr, registrations_columns, 21, false, false, -1, true, true},
    {&tname_regidx, &regidx, nullptr, regidx_columns, 3, false, false, -1, true, true},
    {&tname_fcmregs, &fcmregs, nullptr, fcmregs_columns, 7, false, false, -1, true, false},
    {&tname_dial_plan, &dial_plan, nullptr, dial_plan_columns, 7, false, false, -1, true, true},
    {&tname_dial_plan_entry, &dial_plan_entry, nullptr, dial_plan_entry_columns, 8, false, false, -1, true, true},
    {&tname_cobjs, &cobjs, nullptr, cobjs_columns, 54, false, true, reg_write_cobjs_to_fs, true, true},
    {&tname_legs, &legs, nullptr, legs_columns, 50, false, true, reg_write_legs_to_fs, true, false},
    {&tname_syncedcontacts, &syncedcontacts, nullptr, syncedcontacts_columns, 10, true, false, -1, true, false},
    {&tname_adrbook, &adrbook, nullptr, adrbook_columns, 23, true, false, -1, true, true},
    {&tname_chat, nullptr, &chat, chat_columns, 6, false, false, -1, false, true},
    {&tname_chist, nullptr, &chist, chist_columns, 7, false, false, -1, false, false},
    {&tname_messages, &messages, nullptr, messages_columns, 18, false, false, -1, true, true},
    {&tname_trunks, &trunks, nullptr, trunks_columns, 91, false, false, -1, true, true},
    {&tname_colines, &colines, nullptr, colines_columns, 11, false, false, -1, true, true},
    {&tname_mohs, &mohs, nullptr, mohs_columns, 30, false, false, -1, true, true},
    {&tname_audiofiles, &audiofiles, nullptr, audiofiles_columns, 4, false, false, -1, false, false},
    {&tname_pnp_parms, &pnp_parms, nullptr, pnp_parms_columns, 4, false, false, -1, true, true},
    {&tname_accesslist, &accesslist, nullptr, accesslist_columns, 4, false, false, -1, true, true},
    {&tname_webpages, &webpages, nullptr, webpages_columns, 7, true, false, -1, true, true},
    {&tname_certificates, &certificates, nullptr, certificates_columns, 4, false, false, -1, true, true},
    {&tname_locations, &locations, nullptr, locations_columns, 13, false, false, -1, true, false},
    {&tname_images, &images, nullptr, images_columns, 8, true, false, -1, true, false},
    {&tname_billcfg, &billcfg, nullptr, billcfg_columns, 3, true, false, -1, true, false},
    {&tname_billdata, &billdata, nullptr, billdata_columns, 15, false, false, -1, true, false},
    {&tname_billcdr, nullptr, &billcdr, billcdr_columns, 8, false, false, -1, true, false},
    {&tname_cdrt, nullptr, &cdrt, cdrt_columns, 23, false, false, -1, false, true},
    {&tname_cdr, nullptr, &cdr, cdr_columns, 13, false, false, -1, false, true},
    {&tname_cdre, nullptr, &cdre, cdre_columns, 23, false, false, -1, false, true},
    {&tname_cdri, nullptr, &cdri, cdri_columns, 19, false, false, -1, false, true},
    {&tname_gstatm, nullptr, &gstatm, gstatm_columns, 3, false, false, -1, true, true},
    {&tname_astatm, nullptr, &astatm, astatm_columns, 4, false, false, -1, true, true},
    {&tname_gstatw, nullptr, &gstatw, gstatw_columns, 3, false, false, -1, true, true},
    {&tname_astatw, nullptr, &astatw, astatw_columns, 4, false, false, -1, true, true},
    {&tname_gstatd, nullptr, &gstatd, gstatd_columns, 3, false, false, -1, true, true},
    {&tname_astatd, nullptr, &astatd, astatd_columns, 4, false, false, -1, true, true},
    {&tname_gstath, nullptr, &gstath, gstath_columns, 3, false, false, -1, true, true},
    {&tname_astath, nullptr, &astath, astath_columns, 4, false, false, -1, true, true},
    {&tname_recs, nullptr, &recs, recs_columns, 14, false, false, -1, false, true},
    {&tname_outbounds, nullptr, &outbounds, outbounds_columns, 7, false, false, -1, false, true},
};

// The tables emptied before a restore, by name and in the order they are
// emptied; nullptr stands for the call-object time-out list. Names, not
// catalogue positions: a table added to the catalogue moves no other.
const str* const schema_clear_order[schema_clear_count] = {
    &tname_domains, &tname_domain_alias, &tname_users, &tname_user_alias, &tname_extensions, &tname_login,
    &tname_attendants, &tname_autocallback, &tname_callingcards, &tname_hunts, &tname_hoots, &tname_srvflags,
    &tname_ivrnodes, &tname_acds, &tname_conferences, &tname_orbits, &tname_schedules, &tname_wipers,
    &tname_registrations, &tname_regidx, &tname_dial_plan, &tname_dial_plan_entry, &tname_cobjs, nullptr,
    &tname_cdr, &tname_cdri, &tname_gstatm, &tname_astatm, &tname_gstatw, &tname_astatw, &tname_gstatd,
    &tname_astatd, &tname_gstath, &tname_astath, &tname_cdrt, &tname_cdre, &tname_recs, &tname_adrbook,
    &tname_chat, &tname_messages, &tname_trunks, &tname_colines, &tname_mohs, &tname_pnp_parms,
    &tname_accesslist, &tname_webpages, &tname_certificates, &tname_outbounds,
};

void schema_cleared_entries(const schema_table* catalogue, int count, std::vector<const schema_table*>& out) {
  out.clear();
  for (const str* name : schema_clear_order) {
    if (name == nullptr) {
      out.push_back(nullptr);
      continue;
    }
    for (int i = 0; i < count; ++i) {
      if (*catalogue[i].name != *name) continue;
      out.push_back(&catalogue[i]);
      break;
    }
  }
}

void schema_declare_table(const schema_table& t) {
  if (t.memory != nullptr) {
    if (t.binary) t.memory->set_binary();
    if (t.no_auto_create) t.memory->disable_auto_create();
    for (int c = 0; c < t.column_count; ++c)
      t.memory->add_column(*t.columns[c].name, t.columns[c].indexed, t.columns[c].encrypted);
  } else {
    for (int c = 0; c < t.column_count; ++c) t.disk->add_column(*t.columns[c].name, t.columns[c].indexed);
  }
}

namespace {

// The columns are known from program start, before the database is loaded,
// so that code running before register_tables reads and writes real cells.
// Defined after the names and tables above, which are built first.
struct declare_at_start {
  declare_at_start() {
    for (const schema_table& t : schema_catalogue) schema_declare_table(t);
  }
} declare_at_start_once;

}  // namespace
