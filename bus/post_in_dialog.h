// Control-side senders of the single SIP actions on a call leg or on a
// phone's registration: transfer, re-INVITE, INFO, NOTIFY, MESSAGE, the
// ua-profile answer, credentials, a leg's codecs and authentication policy,
// the copy of a leg's IVR state and the release of a call port.
//
// Each build_ function turns its arguments into one whole message (the
// kind's outer field around its inner fields, in the kind's fixed order);
// each post_ function posts that message down with kadmel_post. The
// builders are pure; the posts run on a control-side thread that holds
// ctrl_run_mutex. A leg is named by its id column (for a leg the server
// reported, the decimal port index).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "foundation/str.h"

// (user name, password), in the order the digest check tries them.
using credential_pairs = std::vector<std::pair<str, str>>;

// Kind 56, short form: REFER in the leg's dialogue.
str build_send_refer(const str& call_id, const str& refer_to);
void post_send_refer(const str& call_id, const str& refer_to);
// Kind 56, full form: an out-of-dialogue REFER to a registered phone.
str build_send_refer_to_registration(const str& call_id, const str& request_target, const str& from,
                                     const str& refer_to, const str& outbound_proxy,
                                     const str& registration_call_id);
void post_send_refer_to_registration(const str& call_id, const str& request_target, const str& from,
                                     const str& refer_to, const str& outbound_proxy,
                                     const str& registration_call_id);

// Kind 57; an empty identity is left out.
str build_send_reinvite(const str& call_id, const str& identity);
void post_send_reinvite(const str& call_id, const str& identity);

// Kind 39; CSeq 0 answers no REFER, so it builds and posts nothing.
str build_refer_response(const str& call_id, uint32_t cseq, int32_t code, const str& reason);
void post_refer_response(const str& call_id, uint32_t cseq, int32_t code, const str& reason);

// Kind 40: the sipfrag of the referred call's progress.
str build_refer_notify(const str& call_id, const str& fragment);
void post_refer_notify(const str& call_id, const str& fragment);

// Kind 59.
str build_send_info(const str& call_id, const str& content_type, const str& body);
void post_send_info(const str& call_id, const str& content_type, const str& body);

// Kind 51: an advice-of-charge document.
str build_send_aoc(const str& call_id, const str& document);
void post_send_aoc(const str& call_id, const str& document);

// Kind 53: NOTIFY to the registration or subscription of that Call-ID.
str build_send_notify(const str& registration_call_id, const str& event, const str& content_type,
                      const str& body);
void post_send_notify(const str& registration_call_id, const str& event, const str& content_type,
                      const str& body);

// Kind 54: "talk" or "hold" in the leg's dialogue.
str build_send_notify_talk(const str& call_id, const str& event);
void post_send_notify_talk(const str& call_id, const str& event);

// Kind 52: one request per registration, all with the same Call-ID.
str build_send_message(const std::set<str>& registrations, const str& method, const str& from,
                       const str& to, const str& call_id, const str& content_type, const str& body,
                       const std::map<str, str>& headers);
void post_send_message(const std::set<str>& registrations, const str& method, const str& from,
                       const str& to, const str& call_id, const str& content_type, const str& body,
                       const std::map<str, str>& headers);

// Kind 81: the answer to the ua-profile subscription of the phone with
// that MAC.
str build_ua_profile_answer(const str& mac, const str& url, bool to_contact);
void post_ua_profile_answer(const str& mac, const str& url, bool to_contact);

// Kind 37: the credentials with which the leg answers challenges.
str build_set_dialog_credentials(const str& call_id, const credential_pairs& pairs);
void post_set_dialog_credentials(const str& call_id, const credential_pairs& pairs);

// Kind 71: the credentials of a registration.
str build_set_registration_credentials(const str& registration_call_id, const credential_pairs& pairs);
void post_set_registration_credentials(const str& registration_call_id, const credential_pairs& pairs);

// Kind 55; an empty user name or password is left out.
str build_send_password(const str& publication_key, const str& user_name, const str& password);
void post_send_password(const str& publication_key, const str& user_name, const str& password);

// Kind 63; empty codecs and DTMF mode are left out.
str build_set_codecs(const str& call_id, const str& codecs, bool codec_lock, int32_t codec_count,
                     const str& dtmf_mode);
void post_set_codecs(const str& call_id, const str& codecs, bool codec_lock, int32_t codec_count,
                     const str& dtmf_mode);

// Kind 64: a refusal carries only the call id and accept "false"; the
// maximum duration is the domain's, looked up by the caller.
str build_call_leg_policy(bool accept, bool from_trunk, int32_t domain_id, int32_t max_duration,
                          const str& call_id, const str& auth_addresses, const str& realm,
                          const credential_pairs& pairs);

// Kind 36: the leg `to` takes over the IVR state of the leg `from`.
str build_move_ivr(const str& from, const str& to);
void post_move_ivr(const str& from, const str& to);

// Kind 11.
str build_delete_callport(int32_t port_index);
void post_delete_callport(int32_t port_index);
