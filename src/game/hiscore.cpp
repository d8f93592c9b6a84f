#include "game/hiscore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "graphics/font.h"
#include "graphics/graphics.h"
#include "graphics/picture.h"
#include "pc/crt.h"
#include "pc/disk.h"
#include "pc/host.h"
#include "pc/keyboard.h"

HighScoreEntry hiscore[10];
bool (*hiscore_step_hook)(HiscoreStep step, const char* file) = nullptr;
int (*hiscore_close)(int fd) = ::close;
int hiscore_lock_wait_ms = 10000;

namespace {

constexpr char kTableFile[] = "morvek.hgh";
// The plain table an older version kept while its screens ran.
constexpr char kLeftoverFile[] = "morvek.tmp";
// A new table file is written under this name, then renamed over the old.
constexpr char kNewTableFile[] = "morvek.new";
// Held (flock) while a table is read, changed and stored.
constexpr char kLockFile[] = "morvek.lck";
constexpr char kDamagedFile[] = "morvek.hgh.damaged";
constexpr int kDamagedNames = 99;  // "morvek.hgh.damaged", then ".2" .. ".99"

constexpr int kEntries = 10;
constexpr int kEntrySize = 20;
constexpr int kNameSize = 16;
constexpr int kTableSize = kEntries * kEntrySize;  // 200
constexpr int kPadSize = 128;
constexpr int kSumOffset = kPadSize + kTableSize;  // 328
constexpr int kFileSize = kSumOffset + 4;          // 332

constexpr uint8_t kHighlight = 254;
constexpr uint8_t kPlainRow = 255;
// The table screen's free row between the heading and the first entry, where
// a line about the stored table goes.
constexpr int kStatusRow = 8;
constexpr int kStatusCentre = 30;
constexpr int kStatusFirstColumn = 13;

// What a read of the stored table found.
enum class Found {
  kNone,        // no table file (and no leftover working file)
  kTable,       // a valid table, or a leftover working file, in `plain`
  kDamaged,     // a table file that does not hold a valid table
  kUnreadable,  // the file exists but cannot be read (`error` says why)
};

struct Reading {
  Found found = Found::kNone;
  bool from_table_file = false;
  uint8_t plain[kTableSize] = {};
  int error = 0;
};

// The table of a replay, in memory instead of the player's folder.
struct MemoryTable {
  bool on = false;
  HighScoreFile state = HighScoreFile::kMissing;
  std::vector<uint8_t> file;
};
MemoryTable memory;

// The table screen's line about the stored table.
std::string status_line;

// ---------------------------------------------------------------- the format

uint32_t get_le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The 200 bytes of the files (kills little-endian) from a table and back.
void table_to_bytes(const HighScoreEntry* table, uint8_t* bytes) {
  for (int e = 0; e < kEntries; ++e) {
    std::memcpy(bytes + e * kEntrySize, table[e].name, kNameSize);
    put_le32(bytes + e * kEntrySize + kNameSize, static_cast<uint32_t>(table[e].kills));
  }
}

void bytes_to_table(const uint8_t* bytes, HighScoreEntry* table) {
  for (int e = 0; e < kEntries; ++e) {
    std::memcpy(table[e].name, bytes + e * kEntrySize, kNameSize);
    table[e].kills = static_cast<int32_t>(get_le32(bytes + e * kEntrySize + kNameSize));
  }
}

// Decodes the first `size` bytes of a table file into `reading`: a valid
// table, or damaged (cut off, or a sum that does not match).
void decode(const uint8_t* file, size_t size, Reading& reading) {
  reading.from_table_file = true;
  if (size < static_cast<size_t>(kFileSize)) {
    reading.found = Found::kDamaged;
    return;
  }
  uint32_t sum = 0;
  for (int i = 0; i < kPadSize; ++i) sum += file[i];
  for (int i = 0; i < kTableSize; ++i) {
    reading.plain[i] = file[kPadSize + i] ^ file[i % kPadSize];
    sum += reading.plain[i];
  }
  reading.found = sum == get_le32(file + kSumOffset) ? Found::kTable : Found::kDamaged;
  if (reading.found == Found::kDamaged) std::memset(reading.plain, 0, kTableSize);
}

// The table file for `plain` under `pad`.
void encode(const uint8_t* pad, const uint8_t* plain, uint8_t* file) {
  std::memcpy(file, pad, kPadSize);
  uint32_t sum = 0;
  for (int i = 0; i < kPadSize; ++i) sum += file[i];
  for (int i = 0; i < kTableSize; ++i) {
    sum += plain[i];
    file[kPadSize + i] = plain[i] ^ file[i % kPadSize];
  }
  put_le32(file + kSumOffset, sum);
}

// A fresh pad for a stored table: the generator's next values, taken in
// advance. The table is stored as soon as the name is in, but the pad's
// numbers are drawn where the table screen ends (draw_pad_numbers), where
// they always were: the module player shares the generator, so the music
// between the two plays as it always did, and a replay draws what its
// recording drew.
void draw_pad(uint8_t* pad) {
  int values[kPadSize];
  crt_rand_ahead(values, kPadSize);
  for (int i = 0; i < kPadSize; ++i) pad[i] = static_cast<uint8_t>(values[i]);
}

void draw_pad_numbers() {
  for (int i = 0; i < kPadSize; ++i) crt_rand();
}

// ---------------------------------------------------------------- messages

// The table screen's words for why a file could not be written.
const char* screen_reason(int error) {
  switch (error) {
    case EROFS:
    case EACCES:
    case EPERM: return "FOLDER IS READ-ONLY";
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return "DISK FULL";
    case EWOULDBLOCK: return "TABLE IN USE";
    default: return "CANNOT WRITE FILE";
  }
}

// A table that could not be stored: one line on standard error (and in the
// window's title) naming the file and the cause, and the screen's line.
void report(const char* what, const char* name, int error) {
  pc::notice(std::string("high scores not saved (") + what + " " + pc::disk::user_path(name) + ": " +
             std::strerror(error) + "); the previous table is kept");
  status_line = std::string("SCORES NOT SAVED: ") + screen_reason(error);
}

void report_unreadable(int error) {
  pc::notice(std::string("high scores not saved (cannot read ") + pc::disk::user_path(kTableFile) + ": " +
             std::strerror(error) + "); the table is left as it is");
  status_line = "TABLE UNREADABLE: SCORES NOT SAVED";
}

void report_damaged(const std::string& kept_as) {
  pc::notice("the high score table " + pc::disk::user_path(kTableFile) + " was damaged; it is kept as " +
             pc::disk::user_path(kept_as.c_str()));
  std::string upper = kept_as;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  status_line = "DAMAGED TABLE KEPT AS " + upper;
}

// ---------------------------------------------------------------- files

// Whether a file step may go ahead; a step refused by the test hook fails
// with the errno the hook set, or EIO.
bool may(HiscoreStep step, const char* name) {
  if (!hiscore_step_hook) return true;
  errno = 0;
  if (hiscore_step_hook(step, name)) return true;
  if (errno == 0) errno = EIO;
  return false;
}

std::string path_of(const char* name) { return pc::disk::user_path(name); }

void remove_file(const char* name) {
  const int saved = errno;
  if (may(HiscoreStep::kRemove, name)) unlink(path_of(name).c_str());
  errno = saved;
}

// Reads up to `size` bytes of file `name`; returns the count, or -1 when the
// file does not exist, or -2 when it exists but cannot be read (errno says
// why). `flags` may add O_NOFOLLOW.
long read_file(const char* name, uint8_t* data, size_t size, int flags = 0) {
  if (!may(HiscoreStep::kRead, name)) return -2;
  const int fd = open(path_of(name).c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) return errno == ENOENT ? -1 : -2;
  size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd, data + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int saved = errno;
      close(fd);
      errno = saved;
      return -2;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  return static_cast<long>(got);
}

// The stored table as it is now in the player's folder.
Reading read_folder() {
  Reading reading;
  uint8_t file[kFileSize];
  const long got = read_file(kTableFile, file, kFileSize);
  if (got == -2) {
    // An unreadable file is not damaged: it stays, and is not replaced.
    reading.found = Found::kUnreadable;
    reading.error = errno;
  } else if (got >= 0) {
    decode(file, static_cast<size_t>(got), reading);
  } else if (read_file(kLeftoverFile, reading.plain, kTableSize, O_NOFOLLOW) > 0) {
    // Missing entries of a short leftover stay empty.
    reading.found = Found::kTable;
  } else {
    std::memset(reading.plain, 0, kTableSize);
  }
  return reading;
}

Reading read_memory() {
  Reading reading;
  if (memory.state == HighScoreFile::kUnreadable) {
    reading.found = Found::kUnreadable;
    reading.error = EIO;
  } else if (memory.state == HighScoreFile::kPresent) {
    decode(memory.file.data(), memory.file.size(), reading);
  }
  return reading;
}

Reading read_stored() { return memory.on ? read_memory() : read_folder(); }

// Held while a table is read, changed and stored, so that two games ending in
// the same folder take turns. The lock file is never written; it is never the
// table file, which is replaced by rename and so cannot carry a lock.
class FolderLock {
 public:
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);  // releases the lock
  }
  bool take() {
    if (!may(HiscoreStep::kLock, kLockFile)) return false;
    const std::string path = path_of(kLockFile);
    fd_ = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    // A link planted under the lock's name is removed, never followed: a
    // link to nowhere would otherwise create its target.
    if (fd_ < 0 && errno == ELOOP && unlink(path.c_str()) == 0)
      fd_ = open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) return false;
    // Another game holds the table for the moment of its store; one that
    // holds it far longer has stopped there, and this store gives up
    // (EWOULDBLOCK) rather than wait for ever.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(hiscore_lock_wait_ms);
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) return false;
      if (std::chrono::steady_clock::now() >= give_up) {
        errno = EWOULDBLOCK;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  int fd_ = -1;
};

// Writes `size` bytes as the new file `name` and forces them to the disk. The
// file is created afresh (O_EXCL, O_NOFOLLOW): a link or a file planted under
// that name is removed as a link, never written through. Under the lock a
// file of that name can only be left from a crash. On any failure the
// partial file is removed and false returned (errno kept).
bool write_new_file(const char* name, const uint8_t* data, size_t size) {
  const std::string path = path_of(name);
  remove_file(name);
  if (!may(HiscoreStep::kCreate, name)) return false;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  if (!may(HiscoreStep::kWrite, name)) {
    // A refused write stops half-way, as on a full disk.
    const int saved = errno;
    [[maybe_unused]] const ssize_t half = write(fd, data, size / 2);
    errno = saved;
    ok = false;
  }
  for (size_t done = 0; ok && done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      ok = false;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  ok = ok && may(HiscoreStep::kSync, name) && fsync(fd) == 0;
  int saved = errno;
  const bool close_allowed = may(HiscoreStep::kClose, name);
  if (hiscore_close(fd) != 0 || !close_allowed) {
    if (ok) saved = close_allowed ? errno : EIO;
    ok = false;
  }
  if (!ok) {
    remove_file(name);
    errno = saved;
  }
  return ok;
}

// Makes a rename in the player's folder durable.
void sync_directory() {
  const std::string& folder = pc::disk::user_folder();
  if (!may(HiscoreStep::kSyncDirectory, folder.empty() ? "." : folder.c_str())) return;
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Links the damaged table file to the first free "morvek.hgh.damaged..." name
// (a link never replaces an existing file). False when it cannot be kept.
bool keep_damaged(std::string& kept_as) {
  for (int n = 1; n <= kDamagedNames; ++n) {
    kept_as = n == 1 ? kDamagedFile : std::string(kDamagedFile) + "." + std::to_string(n);
    if (!may(HiscoreStep::kLink, kept_as.c_str())) return false;
    if (link(path_of(kTableFile).c_str(), path_of(kept_as.c_str()).c_str()) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// ---------------------------------------------------------------- storing

// Descending order of kills; equal counts keep their order, so a new score
// goes below older ones with the same count.
void sort_table(HighScoreEntry* table) {
  for (int pass = 0; pass < kEntries; ++pass)
    for (int j = 0; j < kEntries - 1; ++j)
      if (table[j].kills < table[j + 1].kills) {
        HighScoreEntry t = table[j];
        table[j] = table[j + 1];
        table[j + 1] = t;
      }
}

// The new score replaces the last entry if it (still) qualifies; the table
// is sorted either way.
void insert_entry(HighScoreEntry* table, const HighScoreEntry& entry) {
  if (entry.kills >= table[kEntries - 1].kills) table[kEntries - 1] = entry;
  sort_table(table);
}

// The table to store: `entry` put into the table stored now, or (no entry)
// `hiscore` as it is.
void next_table(const Reading& now, const HighScoreEntry* entry, HighScoreEntry* table) {
  if (!entry) {
    std::memcpy(table, hiscore, sizeof hiscore);
    return;
  }
  bytes_to_table(now.plain, table);
  insert_entry(table, *entry);
}

// Stores the next table in the player's folder, under the lock. On success
// `hiscore` is the stored table.
bool store_in_folder(const uint8_t* pad, const HighScoreEntry* entry) {
  FolderLock lock;
  if (!lock.take()) {
    report("cannot lock", kLockFile, errno);
    return false;
  }
  const Reading now = read_folder();
  if (now.found == Found::kUnreadable) {
    report_unreadable(now.error);
    return false;
  }
  std::string kept_as;
  if (now.found == Found::kDamaged) {
    if (!keep_damaged(kept_as)) {
      const int error = errno;
      report("cannot keep the damaged", kTableFile, error);
      if (error == EEXIST) status_line = "TABLE DAMAGED: SCORES NOT SAVED";  // every name for it is taken
      return false;
    }
    report_damaged(kept_as);
  }
  HighScoreEntry table[kEntries];
  next_table(now, entry, table);
  uint8_t plain[kTableSize];
  uint8_t file[kFileSize];
  table_to_bytes(table, plain);
  encode(pad, plain, file);
  if (!write_new_file(kNewTableFile, file, kFileSize)) {
    report("cannot write", kNewTableFile, errno);
    return false;
  }
  if (!may(HiscoreStep::kRename, kTableFile) ||
      std::rename(path_of(kNewTableFile).c_str(), path_of(kTableFile).c_str()) != 0) {
    const int error = errno;
    report("cannot replace", kTableFile, error);
    remove_file(kNewTableFile);
    return false;
  }
  sync_directory();
  remove_file(kLeftoverFile);  // the stored table holds what it held
  std::memcpy(hiscore, table, sizeof table);
  return true;
}

// The same in memory, for a replay: it never fails for want of a disk.
bool store_in_memory(const uint8_t* pad, const HighScoreEntry* entry) {
  const Reading now = read_memory();
  if (now.found == Found::kUnreadable) {
    report_unreadable(now.error);
    return false;
  }
  if (now.found == Found::kDamaged) status_line = std::string("DAMAGED TABLE KEPT AS MORVEK.HGH.DAMAGED");
  HighScoreEntry table[kEntries];
  next_table(now, entry, table);
  uint8_t plain[kTableSize];
  table_to_bytes(table, plain);
  memory.file.assign(kFileSize, 0);
  encode(pad, plain, memory.file.data());
  memory.state = HighScoreFile::kPresent;
  std::memcpy(hiscore, table, sizeof table);
  return true;
}

// Stores the table with `entry` put in (nullptr: as it is). The pad's
// numbers are drawn now, or, for the table screens, where they end.
enum class PadNumbers { kDrawnNow, kDrawnLater };
bool store(const HighScoreEntry* entry, PadNumbers numbers) {
  status_line.clear();
  uint8_t pad[kPadSize];
  draw_pad(pad);
  if (numbers == PadNumbers::kDrawnNow) draw_pad_numbers();
  return memory.on ? store_in_memory(pad, entry) : store_in_folder(pad, entry);
}

// ---------------------------------------------------------------- screens

// Waits for one key; a key without a character brings its second code along.
void wait_key() {
  if (getch() == 0) getch();
}

// Asks for the name of the new score; the screen is left faded in.
HighScoreEntry enter_name(int32_t kills) {
  forcetext("Congratulations! You reached the high scores!", 10, 10);
  forcetext("Please type your name below:", 19, 11);
  Update();
  fadein();
  char buffer[17];
  cinput(22, 12, buffer, 16);
  buffer[15] = '\0';
  // The rest of the name field is cleared, so the file holds no stale bytes.
  HighScoreEntry entry = {};
  std::memcpy(entry.name, buffer, std::strlen(buffer));
  entry.kills = kills;
  return entry;
}

void show_table(int32_t kills, bool rows) {
  LoadPCX("hiscore.pcx", Virtual, 0, 256, 64000);
  global_palette[kHighlight * 3 + 0] = 58;
  global_palette[kHighlight * 3 + 1] = 54;
  global_palette[kHighlight * 3 + 2] = 63;
  forcetext("Top Morvek-slayers", 22, 6);
  if (!status_line.empty()) {
    FontColor = kPlainRow;
    const int column = kStatusCentre - static_cast<int>(status_line.size()) / 2;
    forceplain(status_line.c_str(), column < kStatusFirstColumn ? kStatusFirstColumn : column, kStatusRow);
  }
  if (!rows) return;  // an unreadable table is not shown as an empty one
  for (int i = 0; i < kEntries; ++i) {
    // Names are data: printed without colour codes. The precision keeps a
    // name from a damaged file within its 16 bytes.
    char line[64];
    std::snprintf(line, sizeof line, "%20.15s %4i kills", hiscore[i].name, static_cast<int>(hiscore[i].kills));
    FontColor = hiscore[i].kills == kills ? kHighlight : kPlainRow;
    forceplain(line, 14, 9 + i);
  }
}

}  // namespace

int TempHighScore() {
  const Reading reading = read_stored();
  bytes_to_table(reading.plain, hiscore);
  return reading.found == Found::kTable && reading.from_table_file ? 1 : 0;
}

int CryptHighScore() { return store(nullptr, PadNumbers::kDrawnNow) ? 1 : 0; }

const char* HighScoreStatus() { return status_line.c_str(); }

HighScoreFile ReadHighScoreFile(std::vector<uint8_t>& bytes) {
  if (memory.on) {
    bytes = memory.file;
    return memory.state;
  }
  bytes.assign(kFileSize, 0);
  const long got = read_file(kTableFile, bytes.data(), kFileSize);
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  if (got == -1) return HighScoreFile::kMissing;
  return got == -2 ? HighScoreFile::kUnreadable : HighScoreFile::kPresent;
}

void UseMemoryHighScores(HighScoreFile state, const std::vector<uint8_t>& bytes) {
  memory.on = true;
  memory.state = state;
  memory.file = state == HighScoreFile::kPresent ? bytes : std::vector<uint8_t>();
  if (memory.file.size() > static_cast<size_t>(kFileSize)) memory.file.resize(kFileSize);
}

void UseFolderHighScores() { memory = MemoryTable{}; }

void ManageHighScores(int32_t kills) {
  std::memset(Virtual, 0, 64000);
  status_line.clear();
  const Reading before = read_stored();
  bytes_to_table(before.plain, hiscore);
  Update();
  if (before.found == Found::kUnreadable) {
    // Nothing typed here could be kept: no name is asked.
    report_unreadable(before.error);
  } else if (kills >= hiscore[kEntries - 1].kills) {
    // An empty table admits any count, 0 included. The table is stored as
    // soon as the name is in, so that nothing is lost if the run ends in
    // the fade or on the table screen.
    const HighScoreEntry entry = enter_name(kills);
    if (!store(&entry, PadNumbers::kDrawnLater)) insert_entry(hiscore, entry);  // shown, though not kept
    fadeout();
  } else {
    sort_table(hiscore);
  }
  show_table(kills, before.found != Found::kUnreadable);
  Update();
  fadein();
  wait_key();
  if (before.found != Found::kUnreadable) draw_pad_numbers();
}
