// Presence state the account code drops or recomputes: feature-code states,
// dialog states, button lists of MAC rows and pickup groups.
//
// Stand-in until the presence subsystem exists: plain maps and call records
// for the tests. Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"

// Account id -> star code -> active.
extern std::map<int32_t, std::map<str, bool>> feature_code_states;
// Account ids whose dialog state is kept.
extern std::map<int32_t, bool> dialog_states;
// Button lists by key (a MAC row id in decimal).
extern std::map<str, str> user_buttons;
// Sees every pickup-group update. Null in the program, which records
// nothing; a test sets it to observe the calls.
extern void (*pickup_group_update_observer)(int32_t domain, int32_t account);

void set_user_buttons_json(const str& key, const str& json, bool flag);
// The button list of a MAC row from its {"buttons":[...]} form and the id of
// its button template; an empty text removes the entry (kept under the row
// id in decimal, like the form above).
void set_user_buttons_json(int32_t mac_row, const str& json, int32_t template_id);
// MAC row id -> the template id given with its button list.
extern std::map<int32_t, int32_t> user_button_templates;
// Shared button lists of the button templates, by template row id.
extern std::map<int32_t, str> button_lists;
// Sets the shared button list of a template; an empty text removes it.
void set_button_list_json(int32_t template_row, const str& json);
void update_pickup_groups(int32_t domain, int32_t account);
void drop_dialog_state(int32_t account);

// The dialog state of an account is to be recalculated, and the call-state
// event of a domain is to be published to its web clients. No dialog state
// is kept yet: each goes to an observer that tests install (null in the
// program).
extern void (*dialog_state_dirty_observer)(int32_t account);
extern void (*call_state_publish_observer)(int32_t domain);
void mark_dialog_state_dirty(int32_t account);

void publish_call_state(int32_t domain);

// The call object's owner account (iu), its alias row (il) and kind (type);
// "mailbox" calls forget their answering member (ia). The old and the new
// owner's dialog states are marked when the owner changes. The call's
// language is not filled in yet.
void cobj_assign_user(int32_t cobj, int32_t account, const str& kind, int32_t alias);
// The account's extcall marker while its extts time (monotonic ns, 16 hex
// digits) lies ahead; otherwise empty, and a run-out extts is emptied.
str active_external_call(int32_t account);
