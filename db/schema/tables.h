// The system's tables: one global object per table, addressed directly by
// every subsystem. The catalogue (tables.cpp) fixes which tables exist, their
// kind and storage flags, the order of their columns and the order in which
// they are registered and read; the lookups by name live here too, so that
// no other file keeps a list of tables.
//
// The objects are constructed before start-up code runs; register_tables and
// clear_tables run on the control side (start-up, takeover, restore), and
// every other access follows the rules of the table engine (ctrl_run_mutex).
#pragma once

#include "db/disk_table.h"
#include "db/schema/names.h"
#include "db/table.h"
#include "foundation/str.h"

// Domains and accounts.
extern table domains;
extern table domain_alias;
extern table users;
extern table user_alias;
extern table groups;
extern table group_members;
extern table group_access;
extern table group_permissions;
extern table admins;
extern table extensions;
extern table apptokens;  // column "token" holds app_token_digest of the token

// Service accounts.
extern table cells;
extern table attendants;
extern table autocallback;
extern table callingcards;
extern table hunts;
extern table hoots;
extern table srvflags;
extern table ivrnodes;
extern table alerts;
extern table acds;
extern table conferences;
extern table orbits;
extern table schedules;
extern table wipers;

// Calls, registrations, trunks and dial plans.
extern table registrations;
extern table regidx;
extern table fcmregs;
extern table dial_plan;
extern table dial_plan_entry;
extern table cobjs;  // stored only when "write_cobjs_to_fs" is "true"
extern table legs;   // stored only when "write_legs_to_fs" is "true"
extern table trunks;
extern table colines;
extern table accesslist;

// Messages, contacts, media, provisioning and web.
extern table macs;
extern table btmpl;
extern table syncedcontacts;
extern table adrbook;
extern table messages;
extern table mohs;
extern table audiofiles;
extern table pnp_parms;
extern table webpages;
extern table certificates;
extern table locations;
extern table images;
extern table billcfg;
extern table billdata;

// On-disk tables.
extern disk_table emails;
extern disk_table extlog;
extern disk_table login;
extern disk_table weblogin;
extern disk_table chat;
extern disk_table chist;
extern disk_table billcdr;
extern disk_table cdrt;
extern disk_table cdr;
extern disk_table cdre;
extern disk_table cdri;
extern disk_table gstatm;
extern disk_table astatm;
extern disk_table gstatw;
extern disk_table astatw;
extern disk_table gstatd;
extern disk_table astatd;
extern disk_table gstath;
extern disk_table astath;
extern disk_table recs;
extern disk_table outbounds;

// Declares the columns of every table and reads every table, one after the
// other in catalogue order. Runs after the system settings are loaded, at
// start-up, on a takeover and on the restart after a restore; running it
// again keeps each table's columns and reloads its rows.
void register_tables();
// The text of the setting that makes a table's rows stored (the catalogue's
// persist_setting, a setting number); register_tables stores the rows when
// it is "true". Set once at start-up by the owner of the settings; the
// default answers empty, so like the settings' default "false" it stores
// nothing extra. Control side.
extern str (*read_persist_setting)(int index);

// Empties the tables that a configuration restore replaces (and the
// call-object time-out list); every other table keeps its rows.
void clear_tables();
// Empties the call-object time-out list, at its place in the clear order.
// Set once at start-up by the owner of the call objects; the default does
// nothing, as there are no call objects without it.
extern void (*clear_call_timeouts)();

// The in-memory table of that name (exact bytes). Any other name is logged
// and answered with an empty nameless table whose writes are ignored.
table& find_table(const str& name);
// The on-disk table of that name (exact bytes); any other name gets an empty
// nameless table, silently.
disk_table& find_disk_table(const str& name);
// Whether find_table / find_disk_table knows the name. Code that takes a
// table name from outside tests these first.
bool is_table_name(const str& name);
bool is_disk_table_name(const str& name);

// What column "token" of apptokens holds for an app token: the lower-case hex
// SHA-256 of the token, so that the stored tokens cannot be used as they
// stand. Writers and lookups both pass the token through this.
str app_token_digest(const str& token);
