#include "host/session.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/hiscore.h"
#include "host/run_stop.h"
#include "host/script.h"
#include "pc/crt.h"
#include "pc/display.h"
#include "pc/keyboard.h"

namespace pc {

bool ScriptPlayer::send_due(uint64_t retrace) {
  bool end = false;
  while (next_ < script_.events.size() && script_.events[next_].retrace <= retrace) {
    const ScriptEvent& e = script_.events[next_++];
    if (!e.bytes.empty()) session::send_keys(e.bytes.data(), e.bytes.size());
    if (e.has_clock) crt_queue_clock(e.clock);
    if (e.end) end = true;
  }
  return end;
}

}  // namespace pc

namespace pc::session {
namespace {

FILE* g_file = nullptr;
std::string g_path;
uint64_t g_cursor = 0;  // the retrace of the last `at` written

// Ends the recording at once: the file could not be written.
void fail(int error) {
  crt_watch_clock(nullptr);
  std::fclose(g_file);
  g_file = nullptr;
  run_stop::output_failed("cannot write " + g_path + ": " + std::strerror(error));
}

// Writes whole lines and hands them to the system at once: a run that is
// killed leaves every event it recorded before, and a failed write is seen
// where it happens.
void put(const std::string& lines) {
  if (!g_file) return;
  if (std::fwrite(lines.data(), 1, lines.size(), g_file) != lines.size() || std::fflush(g_file) != 0) fail(errno);
}

// "at N" when the retrace has moved on since the last line.
std::string stamp() {
  uint64_t retrace = display_retraces();
  if (retrace <= g_cursor) return "";
  g_cursor = retrace;
  return "at " + std::to_string(retrace) + "\n";
}

// The `table` line: the high score table this run starts with, so that its
// replay plays against the same table (in memory) and not the player's.
std::string table_line() {
  std::vector<uint8_t> bytes;
  const HighScoreFile state = ReadHighScoreFile(bytes);
  const std::string hex = table_hex(bytes);
  const char* word = state == HighScoreFile::kMissing      ? "none"
                     : state == HighScoreFile::kUnreadable ? "unreadable"
                     : hex.empty()                         ? "empty"
                                                           : hex.c_str();
  return std::string("table ") + word + "\n";
}

void watch_clock(long value) {
  if (!g_file) return;
  put(stamp() + "clock " + std::to_string(value) + "\n");
}

// One key's bytes as a line: "down NAME" / "up NAME", or raw bytes.
std::string key_line(const uint8_t* bytes, size_t count) {
  bool grey = count == 2 && bytes[0] == 0xE0;
  uint8_t code = bytes[count - 1];
  std::string name = (count == 1 || grey) ? key_name(code & 0x7F, grey) : "";
  if (!name.empty()) return std::string(code & 0x80 ? "up " : "down ") + name + "\n";
  std::string line = "bytes";
  char hex[8];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(hex, sizeof hex, " 0x%02x", bytes[i]);
    line += hex;
  }
  return line + "\n";
}

}  // namespace

bool start_recording(const std::string& path, const std::vector<std::string>& game_options,
                     std::string& error) {
  g_file = std::fopen(path.c_str(), "w");
  if (!g_file) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  g_path = path;
  g_cursor = 0;
  std::string head = "# A recorded session of morvek. Play it back with: morvek --replay FILE\noptions";
  for (const std::string& o : game_options) head += " " + o;
  head += "\n";
  for (const char* name : kSessionEnvironment)
    if (const char* v = std::getenv(name)) head += std::string("env ") + name + " " + v + "\n";
  head += table_line();
  if (std::fwrite(head.data(), 1, head.size(), g_file) != head.size() || std::fflush(g_file) != 0) {
    error = path + ": " + std::strerror(errno);
    std::fclose(g_file);
    g_file = nullptr;
    return false;
  }
  crt_watch_clock(watch_clock);
  return true;
}

bool recording() { return g_file != nullptr; }

void send_keys(const uint8_t* bytes, size_t count) {
  if (g_file && count > 0) {
    std::string lines = stamp();
    // One line a key: a prefix byte goes with the code after it.
    size_t i = 0;
    while (i < count) {
      size_t n = (bytes[i] == 0xE0 && i + 1 < count) ? 2 : 1;
      lines += key_line(bytes + i, n);
      i += n;
    }
    put(lines);
  }
  for (size_t i = 0; i < count; ++i) keyboard_send(bytes[i]);
}

void stop_recording(bool host_ended_run) {
  if (!g_file) return;
  crt_watch_clock(nullptr);
  if (host_ended_run) put(stamp() + "end\n");
  if (!g_file) return;
  const int closed = std::fclose(g_file);
  g_file = nullptr;
  if (closed != 0) run_stop::output_failed("cannot write " + g_path + ": " + std::strerror(errno));
}

}  // namespace pc::session
