// Backup and restore of the whole configuration. The restore checks the
// archive whole, then writes every file into a staging directory beside the
// tables, and only when all of them are on disk empties the directories the
// archive carries and moves the files into place: a bad upload or a full
// disk leaves the configuration as it was.
#include "db/data/config_backup.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "db/data/permission_migration.h"
#include "db/data/tar.h"
#include "db/schema/catalogue.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "db/settings/settings_load.h"
#include "foundation/file_util.h"
#include "foundation/log.h"
#include "foundation/syslog_client.h"
#include "foundation/xml.h"

void (*restart_after_restore)() = nullptr;

namespace {

// The directories of the traditional backup, kept first and in this order
// so that older tools find the archive as they know it.
const char* const traditional_directories[] = {
    "accesslist", "acds",        "admins",          "adrbook",     "attendants",   "audiofiles",
    "callingcards", "certificates", "cdre",          "cdri",        "gstatm",       "astatm",
    "gstatw",     "astatw",      "gstatd",          "astatd",      "gstath",       "astath",
    "cdrt",       "cdr",         "colines",         "conferences", "dial_plan",    "dial_plan_entry",
    "domain_alias", "domains",   "extensions",      "hoots",       "hunts",        "ivrnodes",
    "alerts",     "login",       "weblogin",        "extlog",      "emails",       "macs",
    "messages",   "mohs",        "orbits",          "pnp_parms",   "recordings",   "recs",
    "registrations", "schedules", "srvflags",       "trunks",      "user_alias",   "users",
    "webpages",   "wipers",
};

const char settings_name[] = "pbx.xml";
// Beside the table directories, so that moving a staged file is a rename.
const char staging_directory[] = ".restore-staging";

void log_general(const str& text) {
  if (should_log(log_cat_general, 0)) log_add_message_global(log_cat_general, 0, 0, text, empty_str);
}

bool is_stored(const schema_table& t) { return t.disk != nullptr || (t.memory != nullptr && t.memory->persist); }

bool ends_with(const str& text, const char* tail) {
  int32_t n = static_cast<int32_t>(strlen(tail));
  return text.length() >= n && text.right(n).equals_cstring(tail);
}

bool starts_with(const str& text, const char* head) {
  int32_t n = static_cast<int32_t>(strlen(head));
  return text.length() >= n && text.left(n).equals_cstring(head);
}

// Printable form of header bytes for a log line.
str printable(const str& bytes) {
  str out = bytes;
  char* p = out.writable_data();
  for (int32_t i = 0; i < out.length(); ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (c < 0x20 || c > 0x7e) p[i] = '?';
  }
  return out;
}

bool is_link(const str& path) {
  str c = path + byte_00;
  struct stat st;
  return lstat(c.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void remove_directory(const str& path) {
  str c = path + byte_00;
  if (rmdir(c.c_str()) != 0) log_general(str::format("Cannot remove file %s", fmt_str(path)));
}

struct archive_entry {
  str name;  // with "/" separators; a directory's without its final "/"
  bool directory;
  str content;  // shares the upload's buffer
};

// The walk both checks and collects: any entry the restore could not apply
// exactly as named fails the whole archive.
bool walk_archive(const str& archive, std::vector<archive_entry>& entries) {
  const int32_t total = archive.length();
  int32_t pos = 0;
  while (pos < total) {
    str header = archive.substr(pos, tar_block_size);
    str name = tar_entry_name(header).forward_slashes();
    if (!name.empty() && !tar_safe_path(name)) name.clear();
    if (name.empty()) {
      bool zero = header.length() == tar_block_size;
      for (int32_t i = 0; zero && i < tar_block_size; ++i) zero = header.at(i) == 0;
      if (!zero) {
        log_general(str("Configuration: This is not a tar file"));
        return false;
      }
      pos += tar_block_size;
      continue;
    }
    if (header.length() < tar_block_size) {
      log_general(str("Configuration: This is not a tar file"));
      return false;
    }
    // The length before the checksum: a damaged size field is reported as such.
    str size_field = header.substr(124, 11);
    int32_t size = tar_octal_value(size_field);
    if (size < 0) {
      log_general(str::format("Configuration: Invalid length %s", fmt_str(printable(size_field))));
      return false;
    }
    if (!tar_checksum_ok(header)) {
      log_general(str("Configuration: This is not a tar file"));
      return false;
    }
    const unsigned char type = header.at(156);
    const int32_t padding = (size % tar_block_size) == 0 ? 0 : tar_block_size - size % tar_block_size;
    const bool ends_in_slash = name.at(name.length() - 1) == '/';
    const bool staging = name.field(0, '/').equals_cstring(staging_directory);
    if (type == '5' && size == 0 && ends_in_slash && !staging) {
      entries.push_back({name.left(name.length() - 1), true, str()});
      pos += tar_block_size;
    } else if (type == '0' && size > 0 && !ends_in_slash && !staging &&
               static_cast<int64_t>(total) - pos - tar_block_size >= static_cast<int64_t>(size) + padding) {
      entries.push_back({name, false, archive.substr(pos + tar_block_size, size)});
      pos += tar_block_size + size + padding;
    } else {
      log_general(str::format("Configuration: This is not a tar file %s", fmt_str(name)));
      return false;
    }
  }
  return true;
}

// The settings must come with the archive and be a settings file: without
// them the restart would refuse the restored tables and end the process.
bool settings_usable(const std::vector<archive_entry>& entries) {
  const archive_entry* settings = nullptr;
  for (const archive_entry& e : entries)
    if (!e.directory && e.name.equals_cstring(settings_name)) settings = &e;
  if (settings == nullptr) {
    log_general(str("Configuration: The tar file holds no pbx.xml"));
    return false;
  }
  xml_node root(settings->content, true);
  if (!root.name().equals_cstring("pbx-config")) {
    log_general(str("Configuration: The pbx.xml in the tar file is no settings file"));
    return false;
  }
  return true;
}

void remove_staging() {
  str dir(staging_directory);
  if (!is_directory(dir)) return;
  empty_directory(dir);
  remove_directory(dir);
}

// Empties a table the archive replaces, so that nothing of its old rows
// stays in memory until the restart reads the directory again.
void clear_replaced_table(const str& directory) {
  for (const schema_table& t : schema_catalogue) {
    if (!is_stored(t) || !t.name->equals(directory)) continue;
    if (t.memory != nullptr) {
      t.memory->clear();
    } else {
      t.disk->clear();
    }
  }
}

}  // namespace

void backup_directories(std::vector<str>& out) {
  out.clear();
  for (const char* name : traditional_directories) out.push_back(str(name));
  const size_t traditional = out.size();
  for (const schema_table& t : schema_catalogue) {
    if (!is_stored(t)) continue;
    bool listed = false;
    for (size_t i = 0; i < traditional && !listed; ++i) listed = out[i] == *t.name;
    if (!listed) out.push_back(*t.name);
  }
}

bool backup_configuration(std::vector<str>& out) {
  out.clear();
  tar_writer writer;
  writer.set_max_size(ctrl_read_registry(reg_max_tar).to_int());
  // Quiet: the one line below covers a missing, unreadable or empty file.
  str settings = read_file(str(settings_name), true);
  if (settings.empty()) {
    log_general(str("Configuration: Cannot read pbx.xml, no backup made"));
    return false;
  }
  writer.add_file(str(settings_name), settings);
  std::vector<str> directories;
  backup_directories(directories);
  for (const str& dir : directories) {
    if (writer.left_out > 0 || writer.bad_names > 0) break;  // the backup has failed already
    writer.add_tree(dir);
  }
  // A file left out for its name would be lost by a restore, which empties
  // the directories the archive carries.
  if (writer.bad_names > 0) {
    log_general(str::format("Configuration: The name %s cannot be stored in a tar file, no backup made",
                            fmt_str(writer.first_bad_name)));
    return false;
  }
  std::vector<str> chunks;
  if (writer.left_out > 0 || !writer.finish(chunks)) {
    log_general(str::format("Configuration: The backup does not fit into max_tar (%d bytes), no backup made",
                            fmt_int(writer.max_size)));
    return false;
  }
  out.swap(chunks);
  return true;
}

restore_result restore_configuration(const str& archive, const str& user_name) {
  if (archive.empty()) {
    log_general(str("Configuration: No tar file specified"));
    return restore_result::no_archive;
  }
  syslog_message(str::format("Restore config (%d bytes, user=%s)", fmt_int(archive.length()), fmt_str(user_name)));

  std::vector<archive_entry> entries;
  if (!walk_archive(archive, entries) || !settings_usable(entries)) return restore_result::bad_archive;

  // Stage every file; the first that cannot be written stops the restore
  // before anything of the configuration has changed.
  remove_staging();
  const str staging_prefix = str(staging_directory) + slash;
  for (const archive_entry& e : entries) {
    if (e.directory) continue;
    // write_file has logged the failure with the path it could not write.
    if (!write_file(e.content, staging_prefix + e.name)) {
      remove_staging();
      return restore_result::write_failed;
    }
  }

  // Only what the archive replaces goes: the directories it carries, and
  // the files it holds (overwritten by the move).
  for (const archive_entry& e : entries) {
    if (!e.directory) continue;
    clear_replaced_table(e.name);
    empty_directory(e.name);
  }
  int32_t failed = 0;
  for (const archive_entry& e : entries) {
    if (e.directory) continue;
    str from = staging_prefix + e.name;
    if (!file_has_content(from)) continue;  // a later entry of the same name moved it already
    make_parent_directories(e.name);
    str from_c = from + byte_00;
    str to_c = e.name + byte_00;
    if (rename(from_c.c_str(), to_c.c_str()) != 0) {
      log_general(str::format("Configuration: Cannot write %s", fmt_str(e.name)));
      ++failed;
    }
  }
  remove_staging();
  // Restored tables may hold permission settings of the old layout: the next
  // start looks for them again.
  remove_file(str(permissions_migrated_file), true);

  if (failed > 0) {
    log_general(str::format("Configuration: Restore incomplete, %d files could not be written", fmt_int(failed)));
  } else {
    log_general(str("Configuration: Successfully loaded configuration"));
  }
  // Memory follows the disk in either case: the restart reads back what is
  // there now.
  load_registry();
  if (restart_after_restore) restart_after_restore();
  return failed > 0 ? restore_result::write_failed : restore_result::restored;
}

void remove_configuration_files(const str& directory) {
  std::vector<dir_entry> entries;
  list_directory(entries, directory);
  for (const dir_entry& e : entries) {
    str full = str::format("%s/%s", fmt_str(directory), fmt_str(e.name));
    if (e.is_dir) {
      if (!starts_with(e.name, "audio_")) remove_configuration_files(full);
    } else if (ends_with(e.name, ".xml") || ends_with(e.name, ".wav") || e.name.equals_cstring("index.txt")) {
      remove_file(full, true);
    }
  }
}

void empty_directory(const str& directory) {
  std::vector<dir_entry> entries;
  list_directory(entries, directory);
  for (const dir_entry& e : entries) {
    str full = str::format("%s/%s", fmt_str(directory), fmt_str(e.name));
    if (e.is_dir && !is_link(full)) {
      empty_directory(full);
      remove_directory(full);
    } else {
      remove_file(full);
    }
  }
}
