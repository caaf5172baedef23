// The table catalogue against the expected list of every table: kind,
// storage flags, columns in order with their indexed and encrypted marks,
// lookup by name and restore clearing; then registration in an empty
// working directory and a restart that reads the rows back.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "app/hooks.h"
#include "db/schema/catalogue.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "system/failover_standin.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_util.h"

namespace {

struct expected_table {
  const char* name;
  table* memory;
  disk_table* disk;
  const char* stored;  // "stored", "not stored", "setting" (memory) or "disk"
  const char* form;    // "XML", "binary", or "-" for on-disk tables
  const char* by_name;  // "find_table", "find_disk_table" or "-"
  bool cleared;
  // Columns in order; "*" marks indexed, "!" encrypted.
  const char* columns;
};

// clang-format off
const expected_table expected[] = {
    {"domains", &domains, nullptr, "stored", "XML", "find_table", true,
         "name* display cfn_timeout mb_timeout mb_size mb_pinsize mb_enter_pin mb_min_dur "
         "mb_offer_cell mb_policy trust_callerid disa_cid mb_prefix max_mb_duration "
         "mb_compress code_park code_retrieve code_pickup code_connect code_return "
         "code_redial code_cfr code_cfaa code_cfae code_cfad code_cfat code_cfbe code_cfbd "
         "code_cfne code_cfnd code_bcide code_bcidd code_banoe code_banod code_dnde "
         "code_dndd code_dndt code_roomcleaned code_agent_login code_agent_logout "
         "code_agent_toggle code_play_recs code_clrvm code_intercom code_govm code_rec "
         "code_transfer code_conf code_trace code_vme code_vmd code_barge code_listen "
         "code_teach code_mixin code_white code_black code_dnc code_page code_seize "
         "code_unseize code_readvm code_callcell code_wakeup code_credit code_cleanup "
         "code_c1 code_c2 code_c3 code_cm code_sa email_from email_user email_pass! "
         "email_smtp email_starttls email_cdr cdr_time default_dialplan max_extensions "
         "max_attendants max_callingcards max_hunts max_hoots max_srvflags max_ivrnodes "
         "max_alerts max_acds max_conferences max_colines max_calls max_trunk_calls "
         "max_trunk_notify max_call_duration voice2text spamreject anonymous sms_enabled "
         "sms_ani sms_provider sms_username sms_password! sms_recv_prefix rec_enabled "
         "lastdigits show_cell visible prov_proxy mailbox_escape record_annoucement "
         "lang_audio lang_patterns lang_tones flag night moh tz siptrans dp country_code "
         "area_code outbound_chars lang_web voicemail canon park_reminder pickups orbits "
         "e911 edest e911_emails e911_ani epage efile rec_hunt rec_acd rec_extension "
         "rec_internal rec_external rec_911 rec_custid rec_siteid reset_dnd* reset_hot* "
         "reset_block_cid* reboot_phones* camp_enabled last_cmc mailbox_call record_start "
         "record_end park_call end_call prov_user prov_pass! prov_pin! prov_lineup "
         "charge_beep cdr_adr cdr_user cdr_pass! cdr_keep rec_keep login_keep ani fani "
         "faxname anipolicy max_regs parm1 parm2 parm3 credit recharge defaa seven_digits "
         "trback email_dom_black_call rb rbb cmcmode play_envelope midnight_logout* "
         "welcome_email delete_alias rec_message t38_switch urc display_format "
         "mb_fail_count lync_address code_ob code_echo cdr_as_att cdr_trunks "
         "default_location extn_pai extn_ppi max_idle log_level sms_adr sms_method "
         "sms_header sms_body_voicemail sms_body_other notification_url acturl_call! "
         "acturl_wakeupcall! acturl_clearwakeup! acturl_missedwakeup! wakeup_fail_email "
         "acturl_dnd! acturl_cleardnd! acturl_roomcleaned! acturl_emergency! "
         "acturl_newcall! acturl_connect! acturl_mailbox! uhll_adr uhll_dmm uhll_type "
         "uhll_call_charge uhll_maid_code uhll_dnd room2room roomrec roomdp0 roomdp1 "
         "billing_start bill_customer bill_admin bill_data bill_plan msggrp msgpre "
         "callclassroom dndflag dnd_duration anonymous_spam_score score_found "
         "score_not_found adrbook_pref include_local appexts appcalls spam_threshold "
         "hubspot_api_key! hubspot_settings csta_username csta_password! csta_address "
         "acme_id! google_signin_id ignore_star_cdr google_client_id google_client_secret! "
         "cp_group assign_to_acd crm_system crm_public crm_secret! cell_night hours_mon "
         "hours_tue hours_wed hours_thu hours_fri hours_sat hours_sun hours_holiday"},
    {"domain_alias", &domain_alias, nullptr, "stored", "XML", "find_table", true,
         "domain* name*"},
    {"users", &users, nullptr, "stored", "XML", "find_table", true,
         "alias domain* type* id* disabled ename dialog_state dialog_version dial_plan "
         "param1 param2 param3 epid* ani acdani sani fani email_cdr credit rf rb cdr_time "
         "cdr_as_att max_cdrs max_call_duration location* visible view_settings "
         "anonymous_spam_score spam_threshold acturl_call! acturl_wakeupcall! "
         "acturl_clearwakeup! acturl_missedwakeup! acturl_dnd! acturl_cleardnd! "
         "acturl_roomcleaned! acturl_emergency! acturl_newcall! acturl_connect! "
         "acturl_mailbox! oauth_list google_calendar department* building*"},
    {"user_alias", &user_alias, nullptr, "stored", "XML", "find_table", true,
         "user* domain* name* display text wav comment type* trunk*"},
    {"groups", &groups, nullptr, "stored", "XML", "-", false,
         "name domain* owner* data scope"},
    {"group_members", &group_members, nullptr, "stored", "XML", "-", false,
         "ref* user* sort"},
    {"group_access", &group_access, nullptr, "stored", "XML", "-", false,
         "ref* user*"},
    {"group_permissions", &group_permissions, nullptr, "stored", "XML", "-", false,
         "ref* name*"},
    {"admins", &admins, nullptr, "stored", "XML", "-", false,
         "name* domain* password! email phone adr"},
    {"extensions", &extensions, nullptr, "stored", "XML", "find_table", true,
         "password! web_pass! sip_hist web_hist web_recover! ldap_pass! app_pass! "
         "dial_plan first_name display_name auth_adr mb_enable mb_timeout mb_pin! mb_size "
         "mb_offer_cell mb_policy fax faxname t38_switch mb_play_env email_address "
         "email_recadr email_vmail vmail_option email_missed email_mb_full email_all "
         "email_status email_black_call block_cid anonymous cfr* cfa cfa_times cfa_numbers "
         "cfb cfb_times cfb_numbers bob cfn cfn_timeout cfn_times cfn_numbers cfd hunt "
         "hunt_condition loggedout dnd dnd_reason dnd_duration dnd_expiry dndflag "
         "vm_indicator ua_type name_use name_aa personal personal_greetings "
         "record_annoucement call_return call_redial callback mailbox_access delcopies "
         "log_register rec_extension rec_internal rec_external rec_911 avail tz siptrans "
         "lang_web lang_audio lines cw cell_dis cell_in sms_enabled cell_mwi cell_retries "
         "cell_pause super_mwi super_number super_number2 super_number3 super_number4 "
         "super_number5 super_retries super_retries2 super_retries3 super_retries4 "
         "super_retries5 super_pause super_pause2 super_pause3 super_pause4 super_pause5 "
         "cell_time cell_night cell_hunt cell_acd cell_conn cell_c2d cell_never "
         "cell_always pound2 hours_mon hours_tue hours_wed hours_thu hours_fri hours_sat "
         "hours_sun hours_holiday picture tagline codecs pcap* syslog mailbox_escape "
         "mailbox_escape9 profile pnp_open orbits pickups active_calls edest eani wakeup "
         "checked_in access_level showacd max_regs adrbook_pref include_local position "
         "no_vpa from_header cell_callback cell_callback_dest door_url use_acd_dp num_acds "
         "wakeup_fail_email mailbox_group moh melody lastcall total_reg lync_username "
         "lync_authname lync_password! lync_uuid extcall extts euse* actsync_username "
         "actsync_password! actsync_address actsync_cert actsync_calendar actsync_room "
         "actsync_timer carddav_email xmpp_adr wrtc_register crm_username crm_password! "
         "crm_address crm_type ui_data counterpath cp_group cp_servicelevel zoiper "
         "score_found score_not_found disable_cell disable_app disable_voip voice2text "
         "appexts appcalls"},
    {"apptokens", &apptokens, nullptr, "stored", "XML", "-", false,
         "token* user* expires"},
    {"emails", nullptr, &emails, "disk", "-", "find_disk_table", false,
         "adr* body retry domain to addresses header"},
    {"extlog", nullptr, &extlog, "disk", "-", "find_disk_table", false,
         "u* t a w m"},
    {"login", nullptr, &login, "disk", "-", "find_disk_table", true,
         "e* g* t a r"},
    {"weblogin", nullptr, &weblogin, "disk", "-", "find_disk_table", false,
         "account* domain* url address stamp failures success ua"},
    {"macs", &macs, nullptr, "stored", "XML", "find_table", false,
         "adr* macpin! domain* user* pass! buttons templ* vendor model version check-sync "
         "rps"},
    {"btmpl", &btmpl, nullptr, "stored", "binary", "find_table", false,
         "name domain* buttons models defaults"},
    {"cells", &cells, nullptr, "not stored", "-", "find_table", false,
         "number* user* out"},
    {"attendants", &attendants, nullptr, "stored", "XML", "find_table", true,
         "wavfile wf1 wf2 wf3 wf4 wf5 wc1 wc2 wc3 wc4 wc5 flag night timeout operator "
         "name_trigger min_digits first_lang second_lang code_0 code_1 code_2 code_3 "
         "code_4 code_5 code_6 code_7 code_8 code_9 input_0 input_1 input_2 input_3 "
         "input_4 input_5 input_6 input_7 input_8 input_9 prompt_0 prompt_1 prompt_2 "
         "prompt_3 prompt_4 prompt_5 prompt_6 prompt_7 prompt_8 prompt_9 def_gap gap_0 "
         "gap_1 gap_2 gap_3 gap_4 gap_5 gap_6 gap_7 gap_8 gap_9 completion action "
         "parameter record_code record_ext verify hangup display se sd sl answer_wait "
         "welcome_loop special_key play_def def_file name_confirm moh muting from_header "
         "att_vpa anonymous_dest announce digit_timeout"},
    {"autocallback", &autocallback, nullptr, "not stored", "-", "find_table", true,
         "fuser tuser number ts active"},
    {"callingcards", &callingcards, nullptr, "stored", "XML", "find_table", true,
         "display block_cid num_id intern callback balthres autodial"},
    {"hunts", &hunts, nullptr, "stored", "XML", "find_table", true,
         "st1_ext st1_dur st1_miss st2_ext st2_dur st2_miss st3_ext st3_dur st3_miss "
         "st4_ext melody from_header display flag night rec moh conn_sym ncf "
         "hunt_anonymous_dest email connect crm_account ext_blink algo state fra "
         "allow_redirect announce"},
    {"hoots", &hoots, nullptr, "stored", "XML", "find_table", true,
         "ext display mode ip codec record playback wavfile announce p2p email emailstart "
         "transfer start_page_audio end_page_audio acturl_settings call_mode call_first"},
    {"srvflags", &srvflags, nullptr, "stored", "XML", "find_table", true,
         "state last display allow_ext pin! mode* invert mon tue wed thu fri sat sun "
         "holiday hol sound today tz page audio1 audio2"},
    {"ivrnodes", &ivrnodes, nullptr, "stored", "XML", "find_table", true,
         "wavfile match match_from match_to soap_uri display timeout mute language "
         "acturl_settings acturl_regex csta rec"},
    {"alerts", &alerts, nullptr, "stored", "XML", "find_table", false,
         "name"},
    {"acds", &acds, nullptr, "stored", "XML", "find_table", true,
         "wavfile0 wavfile1 wavfile2 wavfile3 wavfile4 wavfile5 wavfile6 wavfile7 wavfile8 "
         "wavfile9 flag0 flag1 flag2 flag3 flag4 flag5 flag6 flag7 flag8 flag9 cond1 cond2 "
         "cond3 cond4 cond5 parm1 parm2 parm3 parm4 parm5 color1 color2 color3 color4 "
         "color5 all_agents pool1 pool2 pool3 pool4 pool5 gap_time ignore_login "
         "distribution recover_time melody ecf ecc im timeout redirect act0 act1 act2 act3 "
         "act4 act5 act6 act7 act8 act9 key0 key1 key2 key3 key4 key5 key6 key7 key8 key9 "
         "keyf flag night speed_limit last_state from_header display algorithm ipos delay "
         "usage jump contyp wait_time wait_dest acd_anonymous_dest moh ringback add_cmc "
         "add_adr last_adr offer_callback announce_callback callback_dialplan minstaff rec "
         "policy readpos posthres readrec readwait lastwait autologout prio maxcall "
         "multicall parallel_ring soap_welcome muting ncf max_call_action max_call_dest "
         "connect hangup_policy wuc callup cudis cuma cumw cumt cuto cuco cugap "
         "crm_account ext_blink missed_duration add_missed change_callerid midnight_logout "
         "rate_method rate_trigger rate_redirect allow_redirect announce"},
    {"conferences", &conferences, nullptr, "stored", "XML", "find_table", true,
         "name type pin*! upin*! length intro language moh numbers limit conflangs "
         "mod_enter mod_exit record compress"},
    {"orbits", &orbits, nullptr, "stored", "XML", "find_table", true,
         "name moh reminder destination msg"},
    {"schedules", &schedules, nullptr, "stored", "XML", "find_table", true,
         "id* name upin*! mpin*! start end moderator* emails numbers record mod_enter "
         "mod_exit initiate_call* status"},
    {"wipers", &wipers, nullptr, "stored", "XML", "find_table", true,
         "context* name* info domain"},
    {"registrations", &registrations, nullptr, "stored", "XML", "find_table", true,
         "domain* from to fuser* tuser* start accounted date ad contact instance* callid* "
         "event* parameter* www user_agent adr socket body ct un"},
    {"regidx", &regidx, nullptr, "not stored", "-", "find_table", true,
         "user* reg* event*"},
    {"fcmregs", &fcmregs, nullptr, "stored", "XML", "find_table", false,
         "token* ref device* ts domain* user* ua"},
    {"dial_plan", &dial_plan, nullptr, "stored", "XML", "find_table", true,
         "name domain* global* dnc glob starcodes internal"},
    {"dial_plan_entry", &dial_plan_entry, nullptr, "stored", "XML", "find_table", true,
         "id* preference trunk pattern replacement cmc sf dis"},
    {"cobjs", &cobjs, nullptr, "setting", "XML", "find_table", true,
         "id* leg ofrom oto from to t0 t1 sc ss st ds dw dr dt hs dh tr state type* is* if "
         "i1 i2 i3 i4* i5 i6 i7 i8 iu* il* ia* domain* clip flag lang diversion loop cmc "
         "priority tp cdrid dialplan history wuc score pcap dtmf missed rating referred_by "
         "melody nolog*"},
    {"legs", &legs, nullptr, "setting", "XML", "find_table", false,
         "ref* id* domain* cid* ext* trunk* reg inbound from to ppi pai rpi state* "
         "prevstate code start ring connect stamp last dtmfhist party cu cr cl cp cd cn cc "
         "rate sec codec ua tap listener* source rm reci prio stat number reason redirect "
         "cell_leg history moh teamshold refnot cdrinfo"},
    {"syncedcontacts", &syncedcontacts, nullptr, "stored", "binary", "find_table", false,
         "domain* user* display_number number* number2* mobile* first name type agent"},
    {"adrbook", &adrbook, nullptr, "stored", "binary", "find_table", true,
         "domain* user* number* mobile* fax* first name company email position speed* "
         "display_number display_mobile display_fax type tag cmc* comment expires* agent "
         "dnc melody category*"},
    {"chat", nullptr, &chat, "disk", "-", "-", true,
         "r* i c t p m"},
    {"chist", nullptr, &chist, "disk", "-", "-", false,
         "n* e* u* l* d* r* s"},
    {"messages", &messages, nullptr, "stored", "XML", "find_table", true,
         "user* from to dest did start* duration new urgent type* filename* comment* "
         "callid* avail when delcopy text mp3"},
    {"trunks", &trunks, nullptr, "stored", "XML", "find_table", true,
         "name type domain* code uuid dir dis global* reg_display reg_account "
         "reg_registrar wrtc_dest_name wrtc_dest_number reg_keep reg_user reg_pass! "
         "require other_headers icid bcp outbound_proxy remote_party dial_extension status "
         "minor staadr trusted redirect rfcrtp behind_nat rtcpxr use_sdes use_uuid pidflo "
         "info_agent reregister_dns use_history ring180 t38_enabled earlymedia failover "
         "glob country_code area_code request_timeout codecs codec_lock codec_count pcap* "
         "spam stir expires fraction minimum send_email from_user from_source tel analog "
         "rtp_begin rtp_end sip_port prack sdpreq ice use_epid dtmf aadr interoffice "
         "dialplan dtmf_mode hru hf ht hpai hppi hrpi hpr hcv ignore_18x_sdp cid_update "
         "contact_hdr user_defined_hdr hd cobusy codest teams* prefix ani_regular "
         "ani_emergency"},
    {"colines", &colines, nullptr, "stored", "XML", "find_table", true,
         "trunk* type leg* user* ts on ov oh in iv ih"},
    {"mohs", &mohs, nullptr, "stored", "XML", "find_table", true,
         "name type seek file volume domain* act0 act1 act2 act3 act4 act5 act6 act7 act8 "
         "act9 acts actp key0 key1 key2 key3 key4 key5 key6 key7 key8 key9 keys keyp"},
    {"audiofiles", &audiofiles, nullptr, "stored", "XML", "-", false,
         "name atype desc domain*"},
    {"pnp_parms", &pnp_parms, nullptr, "stored", "XML", "find_table", true,
         "domain* user* name* value"},
    {"accesslist", &accesslist, nullptr, "stored", "XML", "find_table", true,
         "adr mask type comment"},
    {"webpages", &webpages, nullptr, "stored", "binary", "find_table", true,
         "name* domain* user* content original comment timestamp"},
    {"certificates", &certificates, nullptr, "stored", "XML", "find_table", true,
         "private! public subject* type"},
    {"locations", &locations, nullptr, "stored", "XML", "find_table", false,
         "domain* name comment street apartment city state zip country latitude longitude "
         "timestamp url"},
    {"images", &images, nullptr, "stored", "binary", "find_table", false,
         "domain* user* category content mime resolution modified version"},
    {"billcfg", &billcfg, nullptr, "stored", "binary", "find_table", false,
         "name data rates"},
    {"billdata", &billdata, nullptr, "stored", "XML", "find_table", false,
         "domain month year day read ext extm extt exth extr exta extc extl acd conf"},
    {"billcdr", nullptr, &billcdr, "disk", "-", "find_disk_table", false,
         "d* s y* m r c t l"},
    {"cdrt", nullptr, &cdrt, "disk", "-", "-", true,
         "cid* f t o r l* i* u d* s c e k p vq cmc dtmf rec ruser y x tc mos"},
    {"cdr", nullptr, &cdr, "disk", "-", "-", true,
         "i* d* f* t* w r p t0 t1 t2 y* n* calledback"},
    {"cdre", nullptr, &cdre, "disk", "-", "-", true,
         "cid* i* f* t* o u* r d* idle s sd* c e p vq ct* cmc dtmf y xc rd* dl* ua"},
    {"cdri", nullptr, &cdri, "disk", "-", "-", true,
         "cid* y u* e* f t d* l c s ds* di dr dt dh dl r ic im"},
    {"gstatm", nullptr, &gstatm, "disk", "-", "find_disk_table", true,
         "month* group* content"},
    {"astatm", nullptr, &astatm, "disk", "-", "find_disk_table", true,
         "month* agent* group* content"},
    {"gstatw", nullptr, &gstatw, "disk", "-", "find_disk_table", true,
         "week* group* content"},
    {"astatw", nullptr, &astatw, "disk", "-", "find_disk_table", true,
         "week* agent* group* content"},
    {"gstatd", nullptr, &gstatd, "disk", "-", "find_disk_table", true,
         "day* group* content"},
    {"astatd", nullptr, &astatd, "disk", "-", "find_disk_table", true,
         "day* agent* group* content"},
    {"gstath", nullptr, &gstath, "disk", "-", "find_disk_table", true,
         "hour* group* content"},
    {"astath", nullptr, &astath, "disk", "-", "find_disk_table", true,
         "hour* agent* group* content"},
    {"recs", nullptr, &recs, "disk", "-", "-", true,
         "c* t* r* f* a* e* d* s* F* T* D C n l"},
    {"outbounds", nullptr, &outbounds, "disk", "-", "-", true,
         "number* name status* time user* atts pos"},
};
// clang-format on

struct expected_column {
  std::string name;
  bool indexed;
  bool encrypted;
};

std::vector<expected_column> parse_columns(const char* text) {
  std::vector<expected_column> out;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    expected_column c{word, false, false};
    while (!c.name.empty() && (c.name.back() == '*' || c.name.back() == '!')) {
      (c.name.back() == '*' ? c.indexed : c.encrypted) = true;
      c.name.pop_back();
    }
    out.push_back(c);
  }
  return out;
}

// Column names of a table in column-number order.
template <class T>
std::vector<std::string> ordered_columns(const T& t) {
  std::vector<std::string> names(t.columns.size());
  for (const auto& [name, number] : t.columns) {
    if (number >= 0 && static_cast<size_t>(number) < names.size()) names[static_cast<size_t>(number)] = to_std(name);
  }
  return names;
}

// The catalogue's columns must be the table's first ones, in order, with
// their marks. Columns beyond them can only come from test fixtures that
// declare extra columns on these shared objects.
template <class T>
void expect_columns(const T& t, const std::vector<expected_column>& want) {
  std::vector<std::string> got = ordered_columns(t);
  ASSERT_GE(got.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    SCOPED_TRACE(want[k].name);
    EXPECT_EQ(got[k], want[k].name);
    EXPECT_EQ(t.indexes.count(static_cast<int32_t>(k)) == 1, want[k].indexed);
    if constexpr (std::is_same_v<T, table>) {
      EXPECT_EQ(k < t.encrypted.size() && t.encrypted[k], want[k].encrypted);
    } else {
      EXPECT_FALSE(want[k].encrypted) << "on-disk tables encrypt nothing";
    }
  }
}

// Every table registered in a fresh working directory; the objects get their
// former state back afterwards (no name, not stored, no rows) so that later
// tests of the same program see the tables as the program starts them.
class schema_tables : public ::testing::Test {
 protected:
  void SetUp() override {
    // The storage settings of the call objects reach the tables through it.
    install_hooks();
    set_failover_state(false, true);
    ASSERT_TRUE(dir.create("schema_"));
    ASSERT_TRUE(dir.enter());
    saved_cobjs = ctrl_read_registry(reg_write_cobjs_to_fs);
    saved_legs = ctrl_read_registry(reg_write_legs_to_fs);
    // Other fixtures of this program switch storage off on these shared
    // objects; start from the flags a fresh process has.
    for (const expected_table& e : expected) {
      if (e.memory != nullptr) e.memory->set_persist(std::string(e.stored) == "stored");
    }
  }
  void TearDown() override {
    set_registry_value(reg_write_cobjs_to_fs, saved_cobjs);
    set_registry_value(reg_write_legs_to_fs, saved_legs);
    for (const expected_table& e : expected) {
      if (e.memory != nullptr) {
        e.memory->clear();
        e.memory->name = str();
      } else {
        e.disk->clear();
        e.disk->name = str();
      }
    }
    cobjs.set_persist(false);
    legs.set_persist(false);
    dir.remove();
  }

  temp_dir dir;
  str saved_cobjs;
  str saved_legs;
};

TEST_F(schema_tables, CatalogueHoldsEveryTableWithItsFlagsAndColumns) {
  register_tables();
  std::set<std::string> names;
  int memory = 0;
  int disk = 0;
  for (const expected_table& e : expected) {
    SCOPED_TRACE(e.name);
    EXPECT_TRUE(names.insert(e.name).second) << "listed twice";
    std::vector<expected_column> want = parse_columns(e.columns);
    if (e.memory != nullptr) {
      ++memory;
      const table& t = *e.memory;
      EXPECT_EQ(to_std(t.name), e.name);
      EXPECT_EQ(t.persist, std::string(e.stored) == "stored");
      EXPECT_EQ(t.binary, std::string(e.form) == "binary");
      EXPECT_EQ(t.auto_create, std::string(e.stored) != "setting");
      expect_columns(t, want);
    } else {
      ++disk;
      const disk_table& t = *e.disk;
      EXPECT_EQ(to_std(t.name), e.name);
      expect_columns(t, want);
    }
  }
  EXPECT_EQ(memory, 49);
  EXPECT_EQ(disk, 21);
}

TEST_F(schema_tables, LookupsByNameFindExactlyTheirTables) {
  log_capture log(9);
  for (const expected_table& e : expected) {
    SCOPED_TRACE(e.name);
    const std::string by(e.by_name);
    str name(e.name);
    EXPECT_EQ(is_table_name(name), by == "find_table");
    EXPECT_EQ(is_disk_table_name(name), by == "find_disk_table");
    if (by == "find_table") {
      EXPECT_EQ(&find_table(name), e.memory);
    }
    if (by == "find_disk_table") {
      EXPECT_EQ(&find_disk_table(name), e.disk);
    }
    if (by != "find_disk_table" && e.disk != nullptr) {
      EXPECT_NE(&find_disk_table(name), e.disk);
      EXPECT_TRUE(to_std(find_disk_table(name).name).empty());
    }
    if (by != "find_table" && e.memory != nullptr) {
      log.reset();
      table& dummy = find_table(name);
      EXPECT_NE(&dummy, e.memory);
      EXPECT_TRUE(log.has("Table " + std::string(e.name) + " not found", 0));
    }
  }
}

TEST_F(schema_tables, UnknownNamesGetEmptyDummiesThatKeepNothing) {
  log_capture log(9);
  for (const char* name : {"Domains", "domains ", "", "cdrs", "../domains", "emails\n"}) {
    SCOPED_TRACE(name);
    log.reset();
    EXPECT_FALSE(is_table_name(str(name)));
    EXPECT_FALSE(is_disk_table_name(str(name)));
    disk_table& d = find_disk_table(str(name));
    EXPECT_TRUE(to_std(d.name).empty());
    EXPECT_EQ(d.row_count(), 0u);
    EXPECT_EQ(log.count(), 0u) << "the on-disk lookup logs nothing";
    table& t = find_table(str(name));
    EXPECT_TRUE(log.has("Table " + std::string(name) + " not found", 0));
    t.set(1, str("name"), str("x"), true, false);
    EXPECT_TRUE(t.get(1, str("name")).empty());
    EXPECT_EQ(t.row_count(), 0);
  }
  EXPECT_EQ(&find_disk_table(str("nothing")), &find_disk_table(str("Login")));
}

TEST_F(schema_tables, RestartReadsStoredRowsBackAndKeepsColumns) {
  set_registry_value(reg_write_cobjs_to_fs, str("true"));
  set_registry_value(reg_write_legs_to_fs, str("True"));
  register_tables();
  ASSERT_TRUE(cobjs.persist);
  ASSERT_FALSE(legs.persist);

  int32_t domain = domains.create_row(false);
  domains.set(domain, col_domains_name, str("example.com"), false, false);
  domains.set(domain, col_domains_email_pass, str("mail-secret"), false, false);
  domains.set(domain, col_domains_sms_password, str("sms-secret"), true, false);
  int32_t contact = syncedcontacts.create_row(false);
  syncedcontacts.set(contact, col_syncedcontacts_number, str("4711"), true, false);
  int32_t token = apptokens.create_row(false);
  apptokens.set(token, col_apptokens_token, app_token_digest(str("app-token")), true, false);
  int32_t flag = srvflags.create_row(false);
  srvflags.set(flag, col_srvflags_pin, str("2468"), true, false);
  int32_t meeting = schedules.create_row(false);
  schedules.set(meeting, col_schedules_upin, str("13579"), true, false);
  int32_t call = cobjs.create_row(false);
  cobjs.set(call, col_cobjs_domain, str("1"), true, false);
  int32_t leg = legs.create_row(false);
  legs.set(leg, col_legs_domain, str("1"), true, false);
  int32_t counter = cells.create_row(false);
  cells.set(counter, col_cells_number, str("555"), true, false);
  int32_t agent = login.create_row(false);
  login.set(agent, col_login_e, str("42"), true);

  std::string domain_file = file_text("domains/" + std::to_string(domain) + ".xml");
  ASSERT_FALSE(domain_file.empty());
  EXPECT_EQ(domain_file.find("sms-secret"), std::string::npos);
  EXPECT_EQ(domain_file.find("mail-secret"), std::string::npos);
  EXPECT_EQ(file_text("srvflags/" + std::to_string(flag) + ".xml").find("2468"), std::string::npos);
  EXPECT_EQ(file_text("schedules/" + std::to_string(meeting) + ".xml").find("13579"), std::string::npos);
  EXPECT_EQ(file_text("apptokens/" + std::to_string(token) + ".xml").find("app-token"), std::string::npos);
  EXPECT_EQ(file_text("syncedcontacts/" + std::to_string(contact) + ".xml").rfind("TLVB", 0), 0u);

  std::vector<std::string> columns_before = ordered_columns(extensions);
  register_tables();  // the restart
  EXPECT_EQ(ordered_columns(extensions), columns_before);
  EXPECT_EQ(to_std(domains.get(domain, col_domains_sms_password)), "sms-secret");
  EXPECT_EQ(to_std(domains.get(domain, col_domains_email_pass)), "mail-secret");
  EXPECT_EQ(domains.find(col_domains_name, str("example.com")), domain);
  EXPECT_EQ(syncedcontacts.find(col_syncedcontacts_number, str("4711")), contact);
  EXPECT_EQ(apptokens.find(col_apptokens_token, app_token_digest(str("app-token"))), token);
  EXPECT_EQ(to_std(srvflags.get(flag, col_srvflags_pin)), "2468");
  EXPECT_EQ(schedules.find(col_schedules_upin, str("13579")), meeting) << "encrypted at rest, found by value";
  EXPECT_EQ(cobjs.find(col_cobjs_domain, str("1")), call);
  EXPECT_EQ(legs.row_count(), 0) << "legs are stored only for the exact word true";
  EXPECT_EQ(cells.row_count(), 0) << "cells are never stored";
  EXPECT_EQ(login.find(col_login_e, str("42")), agent);

  // Call objects and legs are never created by a write to a missing row.
  cobjs.set(call + 100, col_cobjs_domain, str("2"), true, false);
  legs.set(leg + 100, col_legs_domain, str("2"), true, false);
  EXPECT_FALSE(cobjs.row_exists(call + 100));
  EXPECT_FALSE(legs.row_exists(leg + 100));
}

TEST_F(schema_tables, ClearTablesEmptiesOnlyTheRestoredTables) {
  register_tables();
  for (const expected_table& e : expected) {
    if (e.memory != nullptr) {
      e.memory->create_row(false);
    } else {
      e.disk->create_row(false);
    }
  }
  clear_tables();
  for (const expected_table& e : expected) {
    SCOPED_TRACE(e.name);
    int64_t rows = e.memory != nullptr ? e.memory->row_count() : e.disk->row_count();
    EXPECT_EQ(rows == 0, e.cleared);
  }
}

std::vector<std::string> cleared_names(const std::vector<schema_table>& catalogue) {
  std::vector<const schema_table*> entries;
  schema_cleared_entries(catalogue.data(), static_cast<int>(catalogue.size()), entries);
  std::vector<std::string> names;
  for (const schema_table* t : entries) names.push_back(t == nullptr ? "(call-object time-outs)" : to_std(*t->name));
  return names;
}

// A restore empties the same tables however the catalogue is arranged: a
// table added in front or an order turned round must not shift the choice
// onto other tables.
TEST(schema_restore_clearing, TablesAreChosenByNameNotPosition) {
  const std::vector<schema_table> original(schema_catalogue, schema_catalogue + schema_table_count);
  const std::vector<std::string> chosen = cleared_names(original);

  std::set<std::string> want;
  for (const expected_table& e : expected)
    if (e.cleared) want.insert(e.name);
  want.insert("(call-object time-outs)");
  EXPECT_EQ(std::set<std::string>(chosen.begin(), chosen.end()), want);
  EXPECT_EQ(chosen.size(), want.size()) << "each emptied once";
  EXPECT_EQ(static_cast<int>(chosen.size()), schema_clear_count);
  // The catalogue's own flag agrees with the list.
  std::set<std::string> flagged{"(call-object time-outs)"};
  for (const schema_table& t : original)
    if (t.cleared) flagged.insert(to_std(*t.name));
  EXPECT_EQ(flagged, want);

  const str added("added_table");
  const schema_table extra = {&added, nullptr, nullptr, nullptr, 0, false, false, -1, false, true};
  std::vector<schema_table> in_front{extra};
  in_front.insert(in_front.end(), original.begin(), original.end());
  std::vector<schema_table> in_middle(original);
  in_middle.insert(in_middle.begin() + schema_table_count / 2, extra);
  const std::vector<schema_table> reversed(original.rbegin(), original.rend());
  const std::pair<const char*, const std::vector<schema_table>*> arrangements[] = {
      {"table added in front", &in_front}, {"table added in the middle", &in_middle}, {"reversed", &reversed}};
  for (const auto& a : arrangements) {
    SCOPED_TRACE(a.first);
    EXPECT_EQ(cleared_names(*a.second), chosen);
  }
}

TEST(schema_app_tokens, DigestIsTheHexSha256OfTheToken) {
  EXPECT_EQ(to_std(app_token_digest(str("abc"))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(to_std(app_token_digest(str(""))),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
