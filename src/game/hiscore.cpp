#include "game/hiscore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "graphics/font.h"
#include "graphics/graphics.h"
#include "graphics/picture.h"
#include "pc/crt.h"
#include "pc/keyboard.h"

HighScoreEntry hiscore[10];
bool (*hiscore_step_hook)(HiscoreStep step, const char* file) = nullptr;

namespace {

constexpr char kTableFile[] = "morvek.hgh";
constexpr char kWorkFile[] = "morvek.tmp";
// A new table file is written under this name, then renamed over the old.
constexpr char kNewTableFile[] = "morvek.new";

constexpr int kEntries = 10;
constexpr int kEntrySize = 20;
constexpr int kNameSize = 16;
constexpr int kTableSize = kEntries * kEntrySize;  // 200
constexpr int kPadSize = 128;
constexpr int kSumOffset = kPadSize + kTableSize;  // 328
constexpr int kFileSize = kSumOffset + 4;          // 332

constexpr uint8_t kHighlight = 254;
constexpr uint8_t kPlainRow = 255;

// What TempHighScore found in "morvek.hgh".
enum class Stored {
  kNone,        // no file, or a damaged one that was discarded
  kDecoded,     // a valid table, decoded into `decoded`
  kUnreadable,  // the file exists but reading it failed: it must not be replaced
};
Stored stored_state = Stored::kNone;
int unreadable_errno = 0;  // why the table file could not be read
// The table decoded from "morvek.hgh", kept in memory as well so that a
// working file that cannot be written does not cost the table.
uint8_t decoded[kTableSize];

uint32_t get_le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The table in memory as the 200 bytes of the files (kills little-endian).
void table_to_bytes(uint8_t* bytes) {
  for (int e = 0; e < kEntries; ++e) {
    std::memcpy(bytes + e * kEntrySize, hiscore[e].name, kNameSize);
    put_le32(bytes + e * kEntrySize + kNameSize, static_cast<uint32_t>(hiscore[e].kills));
  }
}

void bytes_to_table(const uint8_t* bytes) {
  for (int e = 0; e < kEntries; ++e) {
    std::memcpy(hiscore[e].name, bytes + e * kEntrySize, kNameSize);
    hiscore[e].kills = static_cast<int32_t>(get_le32(bytes + e * kEntrySize + kNameSize));
  }
}

// Whether a file step may go ahead; a step refused by the test hook fails
// with EIO.
bool may(HiscoreStep step, const char* name) {
  if (!hiscore_step_hook || hiscore_step_hook(step, name)) return true;
  errno = EIO;
  return false;
}

void remove_file(const char* name) {
  if (may(HiscoreStep::kRemove, name)) std::remove(name);
}

bool rename_file(const char* from, const char* to) {
  return may(HiscoreStep::kRename, to) && std::rename(from, to) == 0;
}

// One line on standard error for a table that could not be stored; `errno`
// still holds the cause.
void report(const char* what, const char* name) {
  std::fprintf(stderr, "morvek: high scores not saved (%s %s: %s); the previous table is kept\n",
               what, name, std::strerror(errno));
}

// Writes `size` bytes as file `name` and forces them to the disk. On any
// failure the partial file is removed and false returned (errno kept).
bool write_file(const char* name, const uint8_t* data, size_t size) {
  if (!may(HiscoreStep::kCreate, name)) return false;
  std::FILE* f = std::fopen(name, "wb");
  if (!f) return false;
  // A refused write stops half-way, as on a full disk.
  size_t length = may(HiscoreStep::kWrite, name) ? size : size / 2;
  bool ok = std::fwrite(data, 1, length, f) == size && std::fflush(f) == 0;
  ok = ok && may(HiscoreStep::kSync, name) && fsync(fileno(f)) == 0;
  int saved = errno;
  const bool close_allowed = may(HiscoreStep::kClose, name);
  if (std::fclose(f) != 0 || !close_allowed) {
    if (ok) saved = close_allowed ? errno : EIO;
    ok = false;
  }
  if (!ok) {
    remove_file(name);
    errno = saved;
  }
  return ok;
}

// Makes a rename in the current directory durable.
void sync_directory() {
  if (!may(HiscoreStep::kSyncDirectory, ".")) return;
  int fd = open(".", O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Reads up to `size` bytes of file `name`; returns the count, or -1 when the
// file does not exist, or -2 when it exists but cannot be read (errno says
// why).
long read_file(const char* name, uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(name, "rb");
  if (!f) return errno == ENOENT ? -1 : -2;
  size_t got = std::fread(data, 1, size, f);
  int saved = errno;
  bool failed = std::ferror(f);
  std::fclose(f);
  errno = saved;
  return failed ? -2 : static_cast<long>(got);
}

// Step 2 of the screens: the working file, or a leftover one while no table
// file exists; an empty table otherwise. A short working file leaves the
// missing entries empty.
void load_table() {
  uint8_t bytes[kTableSize] = {};
  if (stored_state == Stored::kDecoded)
    std::memcpy(bytes, decoded, kTableSize);
  else if (stored_state == Stored::kNone)
    read_file(kWorkFile, bytes, kTableSize);
  bytes_to_table(bytes);
}

// Waits for one key; a key without a character brings its second code along.
void wait_key() {
  if (getch() == 0) getch();
}

// The new score replaces the last entry, with the name typed by the player.
void enter_name(int32_t kills) {
  forcetext("Congratulations! You reached the high scores!", 10, 10);
  forcetext("Please type your name below:", 19, 11);
  Update();
  fadein();
  char buffer[17];
  cinput(22, 12, buffer, 16);
  buffer[15] = '\0';
  // The rest of the name field is cleared, so the file holds no stale bytes.
  std::memset(hiscore[kEntries - 1].name, 0, kNameSize);
  std::memcpy(hiscore[kEntries - 1].name, buffer, std::strlen(buffer));
  hiscore[kEntries - 1].kills = kills;
  fadeout();
}

// Descending order of kills; equal counts keep their order, so a new score
// goes below older ones with the same count.
void sort_table() {
  for (int pass = 0; pass < kEntries; ++pass)
    for (int j = 0; j < kEntries - 1; ++j)
      if (hiscore[j].kills < hiscore[j + 1].kills) {
        HighScoreEntry t = hiscore[j];
        hiscore[j] = hiscore[j + 1];
        hiscore[j + 1] = t;
      }
}

void show_table(int32_t kills) {
  LoadPCX("hiscore.pcx", Virtual, 0, 256, 64000);
  global_palette[kHighlight * 3 + 0] = 58;
  global_palette[kHighlight * 3 + 1] = 54;
  global_palette[kHighlight * 3 + 2] = 63;
  forcetext("Top Morvek-slayers", 22, 6);
  for (int i = 0; i < kEntries; ++i) {
    // The precision keeps a name from a damaged working file within its 16
    // bytes; a stored name never has more than 15 characters.
    char line[64];
    std::snprintf(line, sizeof line, "%20.15s %4i kills", hiscore[i].name,
                  static_cast<int>(hiscore[i].kills));
    FontColor = hiscore[i].kills == kills ? kHighlight : kPlainRow;
    forcetext(line, 14, 9 + i);
  }
}

// Step 9: the table goes to the working file, then into "morvek.hgh".
void store_table() {
  if (stored_state == Stored::kUnreadable) {
    errno = unreadable_errno;
    report("cannot read", kTableFile);
    return;
  }
  uint8_t bytes[kTableSize];
  table_to_bytes(bytes);
  if (!write_file(kWorkFile, bytes, kTableSize)) {
    report("cannot write", kWorkFile);
    return;
  }
  CryptHighScore();
}

}  // namespace

int TempHighScore() {
  uint8_t file[kFileSize];
  long got = read_file(kTableFile, file, kFileSize);
  if (got == -1) {
    stored_state = Stored::kNone;
    return 0;
  }
  if (got == -2) {
    // An unreadable file is not damaged: it stays, and is not replaced.
    stored_state = Stored::kUnreadable;
    unreadable_errno = errno;
    return 0;
  }
  uint32_t sum = 0;
  for (int i = 0; i < kPadSize; ++i) sum += file[i];
  for (int i = 0; i < kTableSize; ++i) {
    decoded[i] = file[kPadSize + i] ^ file[i % kPadSize];
    sum += decoded[i];
  }
  // A short file cannot hold a table; like a wrong sum, it is discarded.
  if (got < kFileSize || sum != get_le32(file + kSumOffset)) {
    remove_file(kTableFile);
    remove_file(kWorkFile);
    stored_state = Stored::kNone;
    return 0;
  }
  stored_state = Stored::kDecoded;
  // If the working file cannot be written the screens use the decoded table
  // in memory; the store at the end reports what still fails then.
  write_file(kWorkFile, decoded, kTableSize);
  return 1;
}

int CryptHighScore() {
  uint8_t file[kFileSize];
  for (int i = 0; i < kPadSize; ++i) file[i] = static_cast<uint8_t>(crt_rand());
  uint8_t plain[kTableSize];
  long got = read_file(kWorkFile, plain, kTableSize);
  if (got != kTableSize) {
    if (got >= 0) errno = EIO;
    report("cannot read", kWorkFile);
    remove_file(kWorkFile);
    return 0;
  }
  uint32_t sum = 0;
  for (int i = 0; i < kPadSize; ++i) sum += file[i];
  for (int i = 0; i < kTableSize; ++i) {
    sum += plain[i];
    file[kPadSize + i] = plain[i] ^ file[i % kPadSize];
  }
  put_le32(file + kSumOffset, sum);
  bool ok = write_file(kNewTableFile, file, kFileSize);
  if (!ok) {
    report("cannot write", kNewTableFile);
  } else if (!rename_file(kNewTableFile, kTableFile)) {
    report("cannot replace", kTableFile);
    remove_file(kNewTableFile);
    ok = false;
  } else {
    sync_directory();
  }
  remove_file(kWorkFile);
  return ok ? 1 : 0;
}

void ManageHighScores(int32_t kills) {
  std::memset(Virtual, 0, 64000);
  TempHighScore();
  Update();
  load_table();
  // An empty table admits any count, 0 included.
  if (kills >= hiscore[kEntries - 1].kills) enter_name(kills);
  sort_table();
  show_table(kills);
  Update();
  fadein();
  wait_key();
  store_table();
}
