// The table of the ten best kill counts.
//
// Between runs the table lives in "morvek.hgh": a 128-byte random pad, the
// 200 bytes of the table each XORed with pad byte (i mod 128), and a 32-bit
// little-endian sum of the pad bytes and the plain table bytes. While the
// high score screens run, the table is kept in plain bytes in the working
// file "morvek.tmp", deleted again at the end.
//
// A new "morvek.hgh" is always written under another name and renamed over
// the old one, so a crash, a kill or a full disk at any moment leaves either
// the old table or the new one, never a damaged file.
#pragma once

#include <cstdint>

struct HighScoreEntry {
  char name[16];  // NUL-terminated, at most 15 characters
  int32_t kills;
};
static_assert(sizeof(HighScoreEntry) == 20, "an entry is 20 bytes in the files");

// Best first.
extern HighScoreEntry hiscore[10];

// Offers `kills` to the table (asking for a name if it qualifies), shows the
// table with this count's rows highlighted, waits for a key and stores the
// table. Expects the BIOS keyboard handler, graphics mode and a faded-out
// screen; leaves the screen faded in.
void ManageHighScores(int32_t kills);

// Decodes "morvek.hgh" into "morvek.tmp". A file whose sum does not match is
// deleted together with the working file. Returns 1 when the table was
// decoded, 0 when there was none (missing or discarded).
int TempHighScore();

// Encodes "morvek.tmp" into "morvek.hgh" with a fresh pad and deletes
// "morvek.tmp". Returns 1 when the new table is stored; 0 when it could not
// be, in which case the previous "morvek.hgh" is left as it was and one line
// on standard error says so.
int CryptHighScore();

// The file steps of storing a table, in the order they happen. Tests set
// `hiscore_step_hook` to fail a step (return false: the step fails with
// EIO; a failed kWrite writes half its bytes, as a full disk does) or to end
// the process just before it, and check that a valid table always remains.
enum class HiscoreStep { kCreate, kWrite, kSync, kClose, kRename, kSyncDirectory, kRemove };
extern bool (*hiscore_step_hook)(HiscoreStep step, const char* file);
