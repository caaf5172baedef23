// Logging: the system log, the domain logs, repeat counting and the logging
// thread.
#include "foundation/log.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>

#include "foundation/clock.h"
#include "foundation/file_util.h"
#include "foundation/mutex.h"
#include "foundation/syslog_client.h"
#include "foundation/timer.h"

mutex log_mutex;
log_buffer system_log;
bool logging_enabled = false;
bool log_to_console = false;
wakeup log_wakeup;
std::deque<log_entry> log_file_queue;

namespace {

int64_t keep_every_log_file() { return 0; }

}  // namespace

int64_t (*read_log_keep_days)() = keep_every_log_file;

namespace {

std::map<int, log_buffer> domain_logs;
str log_file_name;
std::atomic<bool> logging_stop{false};

const char* const category_names[log_category_count] = {
    "GENERAL", "SIP",  "MEDIA", "APP", "EMAIL",  "WEBSERVER", "REGISTER", "SNMP",
    "TRUNK",   "SOAP", "PROV",  "WEBCLIENT", "PSTN", "TLS", "LDAP", "PACKETS",
    "CONFIG",  "ACME", "DNS",   "BILL", "SCRIPT", "CSTA", "CRM", "",
};

inline bool valid_category(int category) {
  return category >= 0 && category < log_category_count;
}

// The level of a category as the settings gave it: a negative number turns
// the category off rather than on.
inline bool level_allows(const log_buffer& b, int category, int level) {
  return static_cast<int32_t>(b.level[category]) >= level;
}

uint32_t level_from_text(const str& text) {
  if (text.is_number()) return static_cast<uint32_t>(text.to_int());
  if (text.equals_nocase_cstring("true")) return 5;
  return 0;
}

void set_duration(log_buffer& b, const str& text, bool stop) {
  if (text.empty() || text.equals_cstring("never")) {
    b.stopped = false;
    b.end_time = 0;
    return;
  }
  b.stopped = stop;
  uint64_t end = now_ms();
  ms_add_seconds(end, text.to_int());
  b.end_time = end;
}

log_buffer& domain_buffer_nolock(int domain) { return domain_logs[domain]; }

// Steps shared by the system and the domain log: time, window, keeping.
// Returns false when the window closed and the line was dropped.
bool store_line(log_buffer& b, log_entry& e, bool global) {
  e.time = now_ms();
  if (b.end_time != 0 && e.time > b.end_time) {
    b.end_time = 0;
    if (global)
      log_add_message_global(static_cast<int>(e.category), static_cast<int>(e.level),
                             static_cast<int>(e.domain), empty_str, empty_str);
    else
      log_add_message_domain(static_cast<int>(e.category), static_cast<int>(e.level),
                             static_cast<int>(e.domain), empty_str, empty_str);
    b.stopped = true;
    return false;
  }
  b.entries.push_back(e);
  if (b.max_entries >= 0)
    while (b.entries.size() > static_cast<size_t>(b.max_entries)) b.entries.pop_front();
  return true;
}

// Writes the pending "Last message repeated" notice of b, if any.
void flush_repeats(log_buffer& b, void (*write)(int, int, int, const str&, const str&)) {
  if (b.repeats <= 0) return;
  str notice = str::format("Last message repeated %d times", fmt_int(b.repeats + 1));
  // A window that closes inside write comes back here with the count still
  // set and writes the notice then; it must not be written twice.
  write(b.last_level, b.last_category, b.last_domain, notice, empty_str);
  b.repeats = 0;
}

// Repeat counting shared by the two add functions; b is the log that keeps
// the repeat state, write the function that stores a line in the right log.
void add_message(log_buffer& b, int category, int level, int domain, const str& text,
                 const str& extra, void (*write)(int, int, int, const str&, const str&)) {
  if (!text.empty() && text == b.last_text && extra == b.last_extra && domain == b.last_domain &&
      category == b.last_category && level == b.last_level) {
    b.repeats++;
    return;
  }
  // The first line after the window is dropped, not only its repeat notice.
  if (!text.empty() && b.end_time != 0 && now_ms() > b.end_time) {
    b.end_time = 0;
    flush_repeats(b, write);
    b.stopped = true;
    return;
  }
  flush_repeats(b, write);
  if (!text.empty()) {
    b.last_category = category;
    b.last_level = level;
    b.last_domain = domain;
    b.last_text = text;
    b.last_extra = extra;
    write(level, category, domain, text, extra);
  }
}

// "2022-10-14" style date of a local time.
str date_text(const struct tm& t) {
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return str(buf, n);
}

// The name with its first "$" replaced by the date; unchanged without "$".
str expand_log_name(const str& name, const struct tm& t, bool& had_dollar) {
  int32_t at = name.find_char('$');
  had_dollar = at >= 0;
  if (!had_dollar) return name;
  return name.left(at) + date_text(t) + name.substr_from(at + 1);
}

void local_time_of(uint64_t ms, struct tm& out) {
  time_t s = static_cast<time_t>(ms / 1000);
  if (!localtime_r(&s, &out)) std::memset(&out, 0, sizeof out);
}

}  // namespace

bool should_log(int category, int level) {
  if (!logging_enabled || system_log.stopped || !valid_category(category)) return false;
  if (category == log_cat_packets) return true;
  return level_allows(system_log, category, level);
}

bool should_log_domain(int category, int level, int domain) {
  if (!logging_enabled || !valid_category(category)) return false;
  // The map changes when domains are set up or deleted on other threads.
  mutex_guard g(log_mutex, "should_log_domain");
  auto it = domain_logs.find(domain);
  if (it == domain_logs.end() || it->second.stopped) return false;
  if (category == log_cat_packets) return true;
  return level_allows(it->second, category, level);
}

void log_add_message_global(int category, int level, int domain, const str& text, const str& extra) {
  log_mutex.lock("log_add_message_global", 1);
  add_message(system_log, category, level, domain, text, extra, write_log_global);
  log_mutex.unlock("log_add_message_global", 2);
}

void log_add_message_domain(int category, int level, int domain, const str& text, const str& extra) {
  log_mutex.lock("log_add_message_domain", 1);
  log_buffer& b = domain > 0 ? domain_buffer_nolock(domain) : system_log;
  add_message(b, category, level, domain, text, extra, write_log_domain);
  log_mutex.unlock("log_add_message_domain", 2);
}

void write_log_global(int level, int category, int domain, const str& text, const str& extra) {
  log_mutex.must_own("write_log_global", 1);
  log_entry e{static_cast<uint32_t>(level), static_cast<uint32_t>(category),
              static_cast<uint32_t>(domain), 0, text, extra};
  if (!store_line(system_log, e, true)) return;
  if (log_to_console) {
    struct tm t;
    local_time_of(e.time, t);
    str line = format_log_line(level, text, extra, t);
    std::fwrite(line.data(), 1, static_cast<size_t>(line.length()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  if (!log_file_name.empty() || syslog_enabled()) {
    log_file_queue.push_back(e);
    log_wakeup.signal();
  }
}

void write_log_domain(int level, int category, int domain, const str& text, const str& extra) {
  log_mutex.must_own("write_log_domain", 1);
  log_entry e{static_cast<uint32_t>(level), static_cast<uint32_t>(category),
              static_cast<uint32_t>(domain), 0, text, extra};
  store_line(domain_buffer_nolock(domain), e, false);
}

str format_log_line(int level, const str& text, const str& extra, const struct tm& t) {
  char head[64];
  int n = std::snprintf(head, sizeof head, "[%d] %04d%02d%02d%02d%02d%02d: ", level, t.tm_year + 1900,
                        t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  if (n < 0 || n >= static_cast<int>(sizeof head)) n = 0;
  str out;
  out.reserve(n + text.length() + (extra.empty() ? 0 : extra.length() + 1));
  out.append_bytes(head, n);
  out += text;
  if (!extra.empty()) {
    out.append_char('\n');
    out += extra;
  }
  return out;
}

void run_logging_loop() {
  log_mutex.lock("run_logging_loop", 1);
  FILE* file = nullptr;
  str current_name;
  for (;;) {
    log_mutex.unlock("run_logging_loop", 2);
    log_wakeup.wait(60000);
    log_mutex.lock("run_logging_loop", 3);
    while (!log_file_queue.empty()) {
      log_entry e = log_file_queue.front();
      log_file_queue.pop_front();
      str setting = log_file_name;
      log_mutex.unlock("run_logging_loop", 4);

      struct tm t;
      local_time_of(e.time, t);
      bool dated = false;
      str name = expand_log_name(setting, t, dated);
      if (!current_name.empty() && current_name != name) {
        if (file) std::fclose(file);
        file = nullptr;
        current_name.clear();
        int64_t keep = read_log_keep_days();
        if (dated && keep > 0) {
          struct tm old;
          int64_t seconds = static_cast<int64_t>(e.time / 1000) - keep * 86400 + 3600;
          local_time_of(static_cast<uint64_t>(seconds < 0 ? 0 : seconds) * 1000, old);
          bool unused;
          remove_file(expand_log_name(setting, old, unused), false);
        }
      }
      if (!name.empty() && !file) {
        str z = name + byte_00;
        file = std::fopen(z.c_str(), "ab");
        current_name = name;
      }
      if (file) {
        str line = format_log_line(static_cast<int>(e.level), e.text, e.extra, t);
        std::fwrite(line.data(), 1, static_cast<size_t>(line.length()), file);
        std::fputc('\n', file);
        std::fflush(file);
      }
      syslog_send(static_cast<int>(e.level), e.text, e.extra, t);
      log_mutex.lock("run_logging_loop", 5);
    }
    if (logging_stop.load()) break;
  }
  logging_stop.store(false);
  log_mutex.unlock("run_logging_loop", 6);
  if (file) std::fclose(file);
}

void stop_logging_loop() {
  log_mutex.lock("stop_logging_loop", 1);
  logging_stop.store(true);
  log_wakeup.signal();
  log_mutex.unlock("stop_logging_loop", 2);
}

void set_log_level(int category, const str& text) {
  if (!valid_category(category)) return;
  system_log.level[category] = level_from_text(text);
}

void set_domain_log_level(int domain, int category, const str& text) {
  if (!valid_category(category)) return;
  mutex_guard g(log_mutex, "set_domain_log_level");
  domain_buffer_nolock(domain).level[category] = level_from_text(text);
}

void set_log_length(int n) {
  mutex_guard g(log_mutex, "set_log_length");
  system_log.max_entries = n;
}

void set_domain_log_length(int domain, int n) {
  mutex_guard g(log_mutex, "set_domain_log_length");
  domain_buffer_nolock(domain).max_entries = n;
}

void set_log_duration(const str& text, bool stop) {
  mutex_guard g(log_mutex, "set_log_duration");
  set_duration(system_log, text, stop);
}

void set_domain_log_duration(int domain, const str& text, bool stop) {
  mutex_guard g(log_mutex, "set_domain_log_duration");
  set_duration(domain_buffer_nolock(domain), text, stop);
}

void set_log_file(const str& name) {
  log_mutex.must_not_own("set_log_file", 1);
  log_mutex.lock("set_log_file", 1);
  log_file_name = name;
  log_mutex.unlock("set_log_file", 2);
}

void set_log_to_console(bool on) { log_to_console = on; }

void set_syslog_server(const str& text) { syslog_set_server(text); }

void clear_log() {
  log_mutex.lock("clear_log", 1);
  system_log.entries.clear();
  log_mutex.unlock("clear_log", 2);
}

void clear_log(int domain) {
  log_mutex.lock("clear_log", 1);
  auto it = domain_logs.find(domain);
  if (it != domain_logs.end()) it->second.entries.clear();
  log_mutex.unlock("clear_log", 2);
}

void log_delete_domain(int domain) {
  log_mutex.lock("log_delete_domain", 1);
  domain_logs.erase(domain);
  log_mutex.unlock("log_delete_domain", 2);
}

int log_entries_size() {
  log_mutex.must_own("log_entries_size", 1);
  return static_cast<int>(system_log.entries.size());
}

log_buffer& system_log_buffer() { return system_log; }

log_buffer& domain_log_buffer(int domain) {
  mutex_guard g(log_mutex, "domain_log_buffer");
  return domain_buffer_nolock(domain);
}

str log_category_name(int category) {
  if (!valid_category(category)) return str(category_names[0]);
  return str(category_names[category]);
}

int log_level_of(int category) {
  if (!valid_category(category)) return 0;
  return static_cast<int32_t>(system_log.level[category]);
}

int effective_log_level(int category, int domain) {
  if (!valid_category(category)) return 0;
  int level = static_cast<int32_t>(system_log.level[category]);
  mutex_guard g(log_mutex, "effective_log_level");
  auto it = domain_logs.find(domain);
  if (it != domain_logs.end()) {
    int d = static_cast<int32_t>(it->second.level[category]);
    if (d > level) level = d;
  }
  return level;
}

str sip_log_text(const str& packet, bool rewrite) {
  if (!rewrite || packet.length() < 7 || std::memcmp(packet.data(), "NOTIFY ", 7) != 0 ||
      packet.find(str("Event: refer")) < 0)
    return packet;
  str out;
  int32_t n = packet.length();
  int32_t i = 0;
  while (i < n) {
    int32_t e = i;
    while (e < n && packet.at(e) != '\n') e++;
    int32_t line_end = e;
    if (line_end > i && packet.at(line_end - 1) == '\r') line_end--;
    str line = packet.substr(i, line_end - i);
    if (line.empty()) {
      out.append_cstring("\r\nSIP/2.0 200 Ok\r\n");
      return out;
    }
    int32_t colon = line.find_char(':');
    str name = colon >= 0 ? line.left(colon) : line;
    str lower = name.to_lower();
    if (lower.equals_cstring("content-length") || lower.equals_cstring("l")) {
      out += name;
      out.append_cstring(": 16");
    } else {
      out += line;
    }
    out += crlf;
    i = e + 1;
  }
  return packet;
}
