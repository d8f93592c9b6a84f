#include "host/session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/hiscore.h"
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
uint64_t g_cursor = 0;  // the retrace of the last `at` written

void stamp() {
  uint64_t retrace = display_retraces();
  if (retrace > g_cursor) {
    g_cursor = retrace;
    std::fprintf(g_file, "at %llu\n", static_cast<unsigned long long>(retrace));
  }
}

// The `table` line: the high score table this run starts with, so that its
// replay plays against the same table (in memory) and not the player's.
void write_table() {
  std::vector<uint8_t> bytes;
  const HighScoreFile state = ReadHighScoreFile(bytes);
  const std::string hex = table_hex(bytes);
  const char* word = state == HighScoreFile::kMissing      ? "none"
                     : state == HighScoreFile::kUnreadable ? "unreadable"
                     : hex.empty()                         ? "empty"
                                                           : hex.c_str();
  std::fprintf(g_file, "table %s\n", word);
}

void watch_clock(long value) {
  if (!g_file) return;
  stamp();
  std::fprintf(g_file, "clock %ld\n", value);
}

// One key's bytes as a line: "down NAME" / "up NAME", or raw bytes.
void write_key(const uint8_t* bytes, size_t count) {
  bool grey = count == 2 && bytes[0] == 0xE0;
  uint8_t code = bytes[count - 1];
  std::string name = (count == 1 || grey) ? key_name(code & 0x7F, grey) : "";
  if (!name.empty()) {
    std::fprintf(g_file, "%s %s\n", code & 0x80 ? "up" : "down", name.c_str());
    return;
  }
  std::fputs("bytes", g_file);
  for (size_t i = 0; i < count; ++i) std::fprintf(g_file, " 0x%02x", bytes[i]);
  std::fputc('\n', g_file);
}

}  // namespace

bool start_recording(const std::string& path, const std::vector<std::string>& game_options,
                     std::string& error) {
  g_file = std::fopen(path.c_str(), "w");
  if (!g_file) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  g_cursor = 0;
  std::fputs("# A recorded session of morvek. Play it back with: morvek --replay FILE\n", g_file);
  std::fputs("options", g_file);
  for (const std::string& o : game_options) std::fprintf(g_file, " %s", o.c_str());
  std::fputc('\n', g_file);
  for (const char* name : kSessionEnvironment)
    if (const char* v = std::getenv(name)) std::fprintf(g_file, "env %s %s\n", name, v);
  write_table();
  crt_watch_clock(watch_clock);
  return true;
}

bool recording() { return g_file != nullptr; }

void send_keys(const uint8_t* bytes, size_t count) {
  if (g_file && count > 0) {
    stamp();
    // One line a key: a prefix byte goes with the code after it.
    size_t i = 0;
    while (i < count) {
      size_t n = (bytes[i] == 0xE0 && i + 1 < count) ? 2 : 1;
      write_key(bytes + i, n);
      i += n;
    }
  }
  for (size_t i = 0; i < count; ++i) keyboard_send(bytes[i]);
}

void stop_recording(bool host_ended_run) {
  if (!g_file) return;
  crt_watch_clock(nullptr);
  if (host_ended_run) {
    stamp();
    std::fputs("end\n", g_file);
  }
  std::fclose(g_file);
  g_file = nullptr;
}

}  // namespace pc::session
