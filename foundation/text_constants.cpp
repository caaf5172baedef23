// Definitions of the shared text constants; each is built from its literal
// (the binary addresses from their bytes) and none depends on another.
#include "foundation/text_constants.h"

namespace {
const unsigned char ipv4_any_bytes[4] = {0, 0, 0, 0};
const unsigned char ipv6_any_bytes[16] = {};
const unsigned char ipv4_loopback_bytes[4] = {127, 0, 0, 1};
// Only the destination of a route lookup for "which local address reaches the
// internet": a.root-servers.net, public and behind any default route.
// Nothing is ever sent to it.
const unsigned char ipv4_probe_target_bytes[4] = {198, 41, 0, 4};
}  // namespace

// Transports, schemes and URI pieces.
const str transport_udp("udp");
const str transport_tcp("tcp");
const str transport_tls("tls");
const str transport_ws("ws");
const str scheme_sip("sip");
const str scheme_sips("sips");
const str scheme_http("http");
const str scheme_https("https");
const str protocol_http("HTTP");
const str scheme_soap("soap");
const str scheme_soaps("soaps");
const str prefix_sip("sip:");
const str prefix_transport_param(";transport=");
const str prefix_http("http://");
const str prefix_https("https://");

// Request methods.
const str method_register("REGISTER");
const str method_post("POST");
const str method_get("GET");

// Reason phrases.
const str reason_ok("Ok");
const str reason_trying("Trying");
const str reason_ringing("Ringing");
const str reason_session_progress("Session Progress");
const str reason_accepted("Accepted");
const str reason_forbidden("Forbidden");
const str reason_not_found("Not Found");
const str reason_request_timeout("Request Timeout");
const str reason_unsupported_media_type("Unsupported Media Type");
const str reason_temporarily_unavailable("Temporarily Unavailable");
const str reason_call_does_not_exist("Call/Transaction Does Not Exist");
const str reason_loop_detected("Loop Detected");
const str reason_busy_here("Busy Here");
const str reason_request_terminated("Request Terminated");
const str reason_bad_event("Bad Event");
const str reason_not_implemented("Not Implemented");
const str reason_service_unavailable("Service Unavailable");
const str reason_call_completed_elsewhere("Call Completed Elsewhere");
const str reason_permission_denied("Permission Denied");
const str reason_authentication_required("Authentication Required");
const str reason_not_available("Not Available");
const str reason_too_many_registrations("Too Many Registrations");
const str reason_registration_not_possible("Registration Not Possible");
const str reason_line_unavailable("Line Unavailable");
const str reason_already_exists("Already Exists");

// SIP header names.
const str header_user_agent("User-Agent");
const str header_alert_info("Alert-Info");
const str header_call_info("Call-Info");
const str header_answer_mode("Answer-Mode");
const str header_subscription_state("Subscription-State");
const str header_remote_party_id("Remote-Party-ID");
const str header_privacy("Privacy");
const str header_reason("Reason");
const str header_p_preferred_identity("P-Preferred-Identity");
const str header_p_asserted_identity("P-Asserted-Identity");
const str header_p_charging_vector("P-Charging-Vector");
const str header_sip_etag("SIP-ETag");
const str header_www_authenticate("WWW-Authenticate");
const str header_authorization("Authorization");
const str header_proxy_authenticate("Proxy-Authenticate");
const str header_proxy_authorization("Proxy-Authorization");
const str header_authentication_info("Authentication-Info");
const str header_refer_to("Refer-To");
const str header_proxy_require("Proxy-Require");
const str header_warning("Warning");
const str header_event("Event");
const str header_supported("Supported");
const str header_require("Require");
const str header_rack("RAck");
const str header_rseq("RSeq");
const str header_allow_events("Allow-Events");
const str header_retry_after("Retry-After");
const str header_diversion("Diversion");
const str header_in_reply_to("In-Reply-To");
const str header_allow("Allow");
const str header_accept("Accept");
const str header_replaces("Replaces");

// Message header names and compact forms.
const str header_from("From");
const str header_to("To");
const str header_call_id("Call-Id");
const str header_cseq("CSeq");
const str header_content_type("Content-Type");
const str header_subject("Subject");
const str header_content_length("Content-Length");
const str header_contact("Contact");
const str header_expires("Expires");
const str header_route("Route");
const str header_record_route("Record-Route");
const str header_history_info("History-Info");
const str header_via("Via");
const str header_max_forwards("Max-Forwards");
const str compact_from("f");
const str compact_to("t");
const str compact_call_id("i");
const str compact_content_type("c");
const str compact_content_length("l");
const str compact_contact("m");
const str compact_via("v");

// Header parameters and values.
const str value_active_expires("active;expires=");
const str value_terminated_noresource("terminated;reason=noresource");
const str param_privacy("privacy");
const str param_transport("transport");
const str param_reg_id("reg-id");
const str param_received("received");
const str param_maddr("maddr");
const str param_rport("rport");
const str param_branch("branch");
const str param_expires("expires");
const str param_lr("lr");
const str param_path("path");
const str option_100rel("100rel");
const str option_firewall("com.nortelnetworks.firewall");
const str option_outbound("outbound");
const str option_eventlist("eventlist");
const str auth_digest("Digest");
const str auth_response("response");
const str auth_nonce("nonce");
const str auth_username("username");
const str auth_realm("realm");
const str auth_uri("uri");
const str auth_qop("qop");
const str auth_opaque("opaque");
const str auth_nextnonce("nextnonce");

// Content types and event packages.
const str content_sdp("application/sdp");
const str content_text_xml("text/xml");
const str content_text_plain("text/plain");
const str content_dialog_info("application/dialog-info+xml");
const str content_message_summary("application/simple-message-summary");
const str content_form_urlencoded("application/x-www-form-urlencoded");
const str content_image_png("image/png");
const str content_multipart_mixed("multipart/mixed");
const str content_multipart("multipart");
const str content_sipfrag("message/sipfrag");
const str content_dtmf_relay("application/dtmf-relay");
const str event_message_summary("message-summary");
const str event_dialog("dialog");
const str event_as_feature("as-feature-event");
const str event_refer("refer");

// SDP texts.
const str sdp_sendrecv("sendrecv");
const str sdp_recvonly("recvonly");
const str sdp_sendonly("sendonly");
const str sdp_inactive("inactive");
const str sdp_multicast("multicast");
const str sdp_attribute_prefix("a=");
const str sdp_rtpmap("rtpmap");
const str sdp_ptime("ptime");
const str sdp_rtcp("rtcp");
const str sdp_rtcp_xr("rtcp-xr");
const str srtp_suite_sha1_0("AES_CM_128_HMAC_SHA1_0");
const str srtp_suite_sha1_32("AES_CM_128_HMAC_SHA1_32");
const str srtp_suite_sha1_80("AES_CM_128_HMAC_SHA1_80");

// Call-object kinds.
const str kind_mailbox("mailbox");
const str kind_attendant("attendant");
const str kind_caller("caller");
const str kind_extcall("extcall");
const str kind_hunt("hunt");
const str kind_acd("acd");
const str kind_hoot("hoot");
const str kind_orbit("orbit");
const str kind_conference("conference");
const str kind_starcode("starcode");
const str kind_srvflag("srvflag");
const str kind_ivrnode("ivrnode");
const str kind_alert("alert");

// Call, leg and listening states.
const str state_idle("idle");
const str state_ringback("ringback");
const str state_alerting("alerting");
const str state_connected("connected");
const str state_terminated("terminated");
const str state_onhold("onhold");
const str state_holding("holding");
const str state_seized("seized");
const str state_confirmed("confirmed");
const str state_redirected("redirected");
const str state_normal("normal");
const str listen_barge("barge");
const str listen_teach("teach");
const str listen_mixin("mixin");
const str listen_listen("listen");

// Call-end and media event words.
const str end_cancel("cancel");
const str end_bye("bye");
const str end_reject("reject");
const str end_busy("busy");
const str media_oneway("oneway");
const str media_nomedia("nomedia");
const str end_duration("duration");
const str end_timeout("timeout");
const str end_resource("resource");
const str end_rg("RG");
const str end_nr("NR");

// Feature and event keywords.
const str direction_in("in");
const str direction_out("out");
const str direction_i("i");
const str direction_o("o");
const str feature_tftp("tftp");
const str feature_specify("specify");
const str feature_dnd("dnd");
const str feature_login("login");
const str feature_record("record");
const str feature_page("page");
const str feature_wakeup("wakeup");
const str feature_callback("callback");
const str feature_cell_callback("cell_callback");
const str feature_conf_join("conf_join");
const str agent_login("login");
const str agent_dnd("dnd");

// Option keywords.
const str when_always("always");
const str when_unreg("unreg");
const str when_only_5xx("only_5xx");
const str when_except_busy("except_busy");
const str option_reject("reject");
const str option_on("on");
const str option_off("off");
const str option_msg("msg");
const str option_attach("attach");
const str option_none("none");
const str option_read("read");
const str option_delete("delete");
const str option_keep("keep");

// Field and parameter names.
const str key_domain("domain");
const str key_user("user");
const str key_id("id");
const str key_name("name");
const str key_lang("lang");
const str key_ip("ip");
const str key_login_name("login_name");
const str key_login_id("login_id");
const str key_login_admin("login_admin");
const str key_login_domain("login_domain");
const str key_phone("phone");
const str key_date("date");
const str key_search("search");
const str key_maxlen("maxlen");
const str key_queue("queue");
const str key_orbit("orbit");
const str key_filename("filename");
const str key_host("host");
const str key_scheme("scheme");
const str key_display("display");
const str key_personal("personal");
const str key_trunk("trunk");
const str key_dialplan("dialplan");
const str key_max_accounts("max_accounts");
const str key_max_extensions("max_extensions");
const str key_max_calls("max_calls");
const str key_max_regs("max_regs");
const str key_tcp_socket("tcp_socket");
const str key_file("file");
const str key_dest("dest");
const str key_src("src");
const str key_auth("auth");
const str lang_en("en");
const str lang_uk("uk");
const str lang_au("au");

// Prompt files and pauses.
const str prompt_ringback("$t/ringback.wav");
const str prompt_hold_redirect("$a/pb_hold_redirect.wav");
const str prompt_noise("$m/noise.wav");
const str prompt_moh("moh.wav");
const str prompt_dingdong("$m/dingdong.wav");
const str prompt_dongding("$m/dongding.wav");
const str prompt_beep("$m/mb_beep.wav");
const str prompt_charge1("$m/bi_charge1.wav");
const str prompt_charge3("$m/bi_charge3.wav");
const str prompt_from("$a/bi_from.wav");
const str prompt_press_0("$a/bi_press_0.wav");
const str prompt_press_1("$a/bi_press_1.wav");
const str prompt_press_2("$a/bi_press_2.wav");
const str prompt_press_3("$a/bi_press_3.wav");
const str prompt_press_4("$a/bi_press_4.wav");
const str prompt_press_5("$a/bi_press_5.wav");
const str prompt_press_6("$a/bi_press_6.wav");
const str prompt_press_7("$a/bi_press_7.wav");
const str prompt_press_8("$a/bi_press_8.wav");
const str prompt_press_9("$a/bi_press_9.wav");
const str prompt_press_star("$a/bi_press_star.wav");
const str prompt_minus("$a/bi_minus.wav");
const str prompt_your_credit("$a/ex_your_credit.wav");
const str prompt_hangup("$a/ex_hangup.wav");
const str prompt_callback_number("$a/mb_callback_number.wav");
const str pause_5("space5");
const str pause_10("space10");
const str pause_20("space20");
const str pause_50("space50");

// File, directory and page names.
const str ext_wav(".wav");
const str ext_bmp(".bmp");
const str dir_recordings("recordings");
const str dir_images("images");
const str dir_tftp("tftp/");
const str dir_wavein("wavein");
const str dir_rtp("rtp");
const str file_tape("tape");
const str file_certificate("certificate.cert");
const str file_message_wav("message.wav");
const str file_playback_wav("playback.wav");
const str file_playpage_wav("playpage.wav");
const str file_playrec_wav("playrec.wav");
const str page_x_cgi("x.cgi");
const str page_remote_call("remote_call.htm");
const str page_call_state("call_state.htm");

// Characters.
const str char_star("*");
const str char_hash("#");
const str char_plus("+");
const str char_minus("-");
const str char_slash("/");
const str number_plus("+");

// Addresses.
const str host_localhost("localhost");
const str ipv4_any(ipv4_any_bytes, 4);
const str ipv6_any(ipv6_any_bytes, 16);
const str ipv4_loopback(ipv4_loopback_bytes, 4);
const str ipv4_probe_target(ipv4_probe_target_bytes, 4);

// Other texts.
const str anonymous_name_addr("\"Anonymous\" <sip:anonymous@anonymous.invalid>");
const str html_selected(" selected=\"selected\"");
const str trunk_lo("lo");
const str text_x_pbx_config("x-pbx-config");
