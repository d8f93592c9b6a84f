// The table of the ten best kill counts.
//
// Between runs the table lives in "morvek.hgh" in the player's folder
// (pc::disk::user_path): a 128-byte random pad, the 200 bytes of the table
// each XORed with pad byte (i mod 128), and a 32-bit little-endian sum of the
// pad bytes and the plain table bytes.
//
// The table is stored as soon as the name is entered, before the table
// screen, so a window closed on that screen costs nothing. Storing takes an
// exclusive lock on "morvek.lck" (never on the table file, which is replaced
// by rename), reads the table as it is then, puts the new entry in, writes
// "morvek.new" (created new: never a link, never an existing file) and
// renames it over the table. A crash, a kill or a full disk at any moment
// leaves either the old table or the new one; two games finishing in the
// same folder both keep their entry.
//
// A damaged table (wrong sum, cut off) is never thrown away: it is kept as
// "morvek.hgh.damaged" (or the first free "morvek.hgh.damaged.N") before the
// new table replaces it. What could not be done is said on the table screen
// and on standard error.
//
// A "morvek.tmp" left by an older version (the plain 200 bytes) is the table
// only while no "morvek.hgh" exists, and is removed once a table is stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct HighScoreEntry {
  char name[16];  // NUL-terminated, at most 15 characters
  int32_t kills;
};
static_assert(sizeof(HighScoreEntry) == 20, "an entry is 20 bytes in the files");

// Best first.
extern HighScoreEntry hiscore[10];

// Offers `kills` to the table (asking for a name if it qualifies, and then
// storing the table at once), shows the table with this count's rows
// highlighted and waits for a key. Expects the BIOS keyboard handler,
// graphics mode and a faded-out screen; leaves the screen faded in.
void ManageHighScores(int32_t kills);

// Reads the stored table into `hiscore` (empty rows when there is none, or
// it is damaged or unreadable). Returns 1 when a valid table was read, else
// 0. Reads only: no file is written or removed.
int TempHighScore();

// Stores `hiscore` as the table, under the lock, through a new file renamed
// over the old one (a damaged old file is kept aside first). Returns 1 when
// the table is stored; 0 when it could not be, in which case the previous
// "morvek.hgh" is left as it was and one line on standard error says so.
int CryptHighScore();

// The line the table screen shows about the stored table, empty when all
// went well ("SCORES NOT SAVED: DISK FULL", ...).
const char* HighScoreStatus();

// What the table file holds, for a recording: its first 332 bytes (all a
// table reads), nothing when there is none, or that it cannot be read.
enum class HighScoreFile { kMissing, kPresent, kUnreadable };
HighScoreFile ReadHighScoreFile(std::vector<uint8_t>& bytes);

// From now on the table lives in memory only, starting from `bytes` of a
// table file as `state` says: reads and stores go to a buffer, no file is
// read or written and no lock taken. For replays, which must neither touch
// the player's table nor depend on it.
void UseMemoryHighScores(HighScoreFile state, const std::vector<uint8_t>& bytes);
// Back to the table file in the player's folder (the default).
void UseFolderHighScores();

// The file steps of reading and storing a table, in the order they happen.
// Tests set `hiscore_step_hook` to fail a step (return false: the step
// fails with the errno the hook set, or EIO when it left errno 0; a failed
// kWrite writes half its bytes first, as a full disk does), to end the
// process just before it, or to hold it there while another process runs.
enum class HiscoreStep { kRead, kLock, kLink, kCreate, kWrite, kSync, kClose, kRename, kSyncDirectory, kRemove };
extern bool (*hiscore_step_hook)(HiscoreStep step, const char* file);
// The close of a table file being written (::close). Tests put a close in its
// place that closes and then fails, as a network folder or a full disk can
// at the close, to see that the result is not ignored.
extern int (*hiscore_close)(int fd);
// How long a store waits for another game's lock on the table before it
// gives up and says "TABLE IN USE" (milliseconds of real time).
extern int hiscore_lock_wait_ms;
