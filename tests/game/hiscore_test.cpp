// The high score table: the file format byte for byte, qualifying counts,
// the order of equal counts, damaged files kept, the highlighted rows, that
// no failure at any write step costs the stored table, that games ending
// side by side both keep their entry, that links are never written through,
// what the table screen says when a table cannot be stored, names printed
// as data, and the in-memory table of replays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>

#include "game/hiscore.h"
#include "graphics/font.h"
#include "pc/crt.h"
#include "pc/disk.h"
#include "pc/host.h"
#include "support/gfx_fixtures.h"

using gfx_test::PictureBuffers;
using gfx_test::read_bytes;
using gfx_test::ScratchDir;
using gfx_test::write_bytes;


namespace {

struct Row {
  std::string name;
  int32_t kills;
};

// The 200 plain bytes of a table of up to ten rows; missing rows are empty.
std::vector<uint8_t> table_bytes(const std::vector<Row>& rows) {
  std::vector<uint8_t> bytes(200, 0);
  for (size_t e = 0; e < rows.size(); ++e) {
    std::memcpy(&bytes[e * 20], rows[e].name.data(), rows[e].name.size());
    uint32_t k = static_cast<uint32_t>(rows[e].kills);
    for (int i = 0; i < 4; ++i) bytes[e * 20 + 16 + i] = static_cast<uint8_t>(k >> (8 * i));
  }
  return bytes;
}

// A "morvek.hgh" holding `plain` under a pad of the given seed.
std::vector<uint8_t> encode(const std::vector<uint8_t>& plain, uint8_t seed = 17) {
  std::vector<uint8_t> file(332);
  uint32_t sum = 0;
  for (int i = 0; i < 128; ++i) sum += file[i] = static_cast<uint8_t>(seed + i * 37);
  for (int i = 0; i < 200; ++i) {
    file[128 + i] = plain[i] ^ file[i % 128];
    sum += plain[i];
  }
  for (int i = 0; i < 4; ++i) file[328 + i] = static_cast<uint8_t>(sum >> (8 * i));
  return file;
}

// The plain table of "morvek.hgh", or an empty vector when the file is
// missing or does not hold a valid table.
std::vector<uint8_t> decode_file() {
  std::vector<uint8_t> file = read_bytes("morvek.hgh");
  if (file.size() != 332) return {};
  std::vector<uint8_t> plain(200);
  uint32_t sum = 0;
  for (int i = 0; i < 128; ++i) sum += file[i];
  for (int i = 0; i < 200; ++i) sum += plain[i] = file[128 + i] ^ file[i % 128];
  uint32_t stored = file[328] | file[329] << 8 | file[330] << 16 | uint32_t(file[331]) << 24;
  if (sum != stored) return {};
  return plain;
}

class HiscoreTest : public testing::Test {
 protected:
  void SetUp() override {
    // The table screen's picture: black, with a palette of its own.
    write_bytes("hiscore.pcx", gfx_test::pcx_file(gfx_test::rle(std::vector<uint8_t>(64000, 0))));
    std::vector<uint8_t> font(1440, 1);  // every glyph a full block
    write_bytes("text.frm", font);
    cloadfont("text.frm");
    FontColor = 255;
  }
  void TearDown() override {
    EXPECT_TRUE(buffers.guards_intact());
    EXPECT_FALSE(std::filesystem::exists("morvek.tmp"));
    EXPECT_FALSE(std::filesystem::exists("morvek.new"));
  }
  // Runs the screens on a fresh PC: the name typed (when not empty) after
  // the fade-in of the name entry, then a key that closes the table.
  void run(int32_t kills, const std::string& name) {
    std::string script = "wait 100\n";
    if (!name.empty()) script += "type " + name + "\npress enter\n";
    script += "press space\n";
    gfx_test::Console console(script);
    ManageHighScores(kills);
  }
  ScratchDir dir;
  PictureBuffers buffers;
};

TEST_F(HiscoreTest, FirstRunAdmitsZeroKills) {
  run(0, "bob");
  std::vector<Row> want(9, Row{"", 0});
  want.push_back({"bob", 0});
  EXPECT_EQ(decode_file(), table_bytes(want));
}

TEST_F(HiscoreTest, EqualCountGoesBelowAndLowerCountIsNotAsked) {
  const std::vector<Row> before = {{"a", 50}, {"b", 40}, {"c", 12}, {"d", 12}, {"e", 12},
                                   {"f", 12}, {"g", 12}, {"h", 12}, {"i", 12}, {"j", 12}};
  write_bytes("morvek.hgh", encode(table_bytes(before)));
  run(11, "");  // no name asked: only the key that closes the table
  EXPECT_EQ(decode_file(), table_bytes(before));

  run(12, "new");
  std::vector<Row> after = before;
  after[9] = {"new", 12};
  EXPECT_EQ(decode_file(), table_bytes(after));

  run(45, "top");
  after = {{"a", 50}, {"top", 45}, {"b", 40}, {"c", 12}, {"d", 12},
           {"e", 12}, {"f", 12},   {"g", 12}, {"h", 12}, {"i", 12}};
  EXPECT_EQ(decode_file(), table_bytes(after));
}

TEST_F(HiscoreTest, NamesKeepTheirFirst15Characters) {
  run(3, "abcdefghijklmnopqrst");
  std::vector<uint8_t> plain = decode_file();
  ASSERT_EQ(plain.size(), 200u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&plain[0])), "abcdefghijklmno");
  EXPECT_EQ(plain[15], 0);
  EXPECT_EQ(plain[16], 3);
}

// Rows whose count equals this level's are drawn in the highlight colour.
TEST_F(HiscoreTest, HighlightsEveryRowWithThisCount) {
  write_bytes("morvek.hgh", encode(table_bytes({{"x", 30}, {"y", 20}, {"z", 20}})));
  run(20, "w");
  EXPECT_EQ(global_palette[254 * 3 + 0], 58);
  EXPECT_EQ(global_palette[254 * 3 + 1], 54);
  EXPECT_EQ(global_palette[254 * 3 + 2], 63);
  for (int i = 0; i < 10; ++i) {
    // Column 43 of text row 9 + i holds a digit of the count ("%20s %4i").
    uint8_t ink = Virtual[((9 + i) * 6 + 2) * 320 + 43 * 5 + 2];
    EXPECT_EQ(ink, i >= 1 && i <= 3 ? 254 : 255) << "row " << i;
  }
  EXPECT_EQ(FontColor, 255);  // the last row's colour stays
}

// A changed byte anywhere in the masked table or in the sum, or a cut-off
// file, makes the table damaged: it reads as empty, and reading changes no
// file.
TEST_F(HiscoreTest, AnyChangedByteMakesTheTableDamaged) {
  const std::vector<uint8_t> good = encode(table_bytes({{"keep", 9}}));
  for (int offset = 128; offset < 332; ++offset) {
    std::vector<uint8_t> bad = good;
    bad[offset] ^= 0x10;
    write_bytes("morvek.hgh", bad);
    ASSERT_EQ(TempHighScore(), 0) << offset;
    ASSERT_EQ(hiscore[0].kills, 0) << offset;
    ASSERT_EQ(read_bytes("morvek.hgh"), bad) << offset;
  }
  std::vector<uint8_t> cut(good.begin(), good.end() - 1);
  write_bytes("morvek.hgh", cut);
  EXPECT_EQ(TempHighScore(), 0);
  EXPECT_EQ(read_bytes("morvek.hgh"), cut);

  write_bytes("morvek.hgh", good);
  EXPECT_EQ(TempHighScore(), 1);
  EXPECT_STREQ(hiscore[0].name, "keep");
  EXPECT_EQ(hiscore[0].kills, 9);
}

// A damaged table is kept beside the new one under a free name, never
// replacing a file kept before, and the table screen says where it went.
TEST_F(HiscoreTest, DamagedTableIsKeptBesideTheNewOne) {
  const std::vector<uint8_t> good = encode(table_bytes({{"gone", 99}}));
  std::vector<uint8_t> flipped = good;
  flipped[200] ^= 1;
  const std::vector<uint8_t> cut(good.begin(), good.begin() + 100);
  const std::vector<uint8_t> earlier = {'k', 'e', 'p', 't'};
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    bool earlier_kept;  // a "morvek.hgh.damaged" from before is there
    const char* kept_as;
    const char* status;
  };
  const Case cases[] = {
      {"one bit", flipped, false, "morvek.hgh.damaged", "DAMAGED TABLE KEPT AS MORVEK.HGH.DAMAGED"},
      {"cut off", cut, false, "morvek.hgh.damaged", "DAMAGED TABLE KEPT AS MORVEK.HGH.DAMAGED"},
      {"empty", {}, false, "morvek.hgh.damaged", "DAMAGED TABLE KEPT AS MORVEK.HGH.DAMAGED"},
      {"kept before", flipped, true, "morvek.hgh.damaged.2", "DAMAGED TABLE KEPT AS MORVEK.HGH.DAMAGED.2"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("morvek.hgh.damaged");
    std::filesystem::remove("morvek.hgh.damaged.2");
    if (c.earlier_kept) write_bytes("morvek.hgh.damaged", earlier);
    write_bytes("morvek.hgh", c.file);
    testing::internal::CaptureStderr();
    run(5, "me");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(decode_file(), table_bytes({{"me", 5}})) << c.what;
    EXPECT_EQ(read_bytes(c.kept_as), c.file) << c.what;
    if (c.earlier_kept) {
      EXPECT_EQ(read_bytes("morvek.hgh.damaged"), earlier) << c.what;
    }
    EXPECT_STREQ(HighScoreStatus(), c.status) << c.what;
    EXPECT_NE(err.find(c.kept_as), std::string::npos) << c.what << ": " << err;
  }
}

TEST_F(HiscoreTest, LeftoverWorkingFileIsTheTableWhenNoTableFileExists) {
  write_bytes("morvek.tmp", table_bytes({{"left", 7}}));
  run(1, "n");
  EXPECT_EQ(decode_file(), table_bytes({{"left", 7}, {"n", 1}}));
}

// Pads differ from write to write; the plain bytes and the layout do not.
TEST_F(HiscoreTest, EncodingIsByteForByte) {
  const std::vector<uint8_t> plain = table_bytes({{"p", 0x01020304}, {"q", -1}});
  std::vector<uint8_t> files[2];
  for (auto& file : files) {
    std::memcpy(hiscore, plain.data(), 200);
    ASSERT_EQ(CryptHighScore(), 1);
    file = read_bytes("morvek.hgh");
    ASSERT_EQ(file.size(), 332u);
    EXPECT_EQ(decode_file(), plain);
  }
  EXPECT_NE(std::vector<uint8_t>(files[0].begin(), files[0].begin() + 128),
            std::vector<uint8_t>(files[1].begin(), files[1].begin() + 128));
  // Kills are little-endian: byte 16 of entry 0 is 4, masked by pad byte 16.
  EXPECT_EQ(files[0][128 + 16] ^ files[0][16], 4);
  EXPECT_EQ(files[0][128 + 36] ^ files[0][36], 0xFF);
}

// Sets a limit on the size of files this process writes: a full disk at a
// chosen write. SIGXFSZ is ignored so the write fails instead.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_;
  void (*old_handler_)(int);
};

enum class Fault { kLockFileIsDirectory, kNewFileIsDirectory, kDiskFullAt100, kDiskFullAt250 };

class HiscoreFaultTest : public HiscoreTest, public testing::WithParamInterface<Fault> {};

// Whatever write fails, the stored table stays as it was, the screens run to
// their end and one line on standard error says so; once the fault is gone
// the next run stores its table.
TEST_P(HiscoreFaultTest, PreviousTableSurvives) {
  const std::vector<uint8_t> before = table_bytes({{"first", 8}, {"second", 6}});
  write_bytes("morvek.hgh", encode(before));
  const Fault fault = GetParam();
  {
    std::unique_ptr<FileSizeLimit> limit;
    if (fault == Fault::kLockFileIsDirectory) std::filesystem::create_directory("morvek.lck");
    if (fault == Fault::kNewFileIsDirectory) std::filesystem::create_directory("morvek.new");
    if (fault == Fault::kDiskFullAt100) limit = std::make_unique<FileSizeLimit>(100);
    if (fault == Fault::kDiskFullAt250) limit = std::make_unique<FileSizeLimit>(250);
    testing::internal::CaptureStderr();
    run(7, "lost");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("morvek: ", 0), 0u) << err;
    const bool full = fault == Fault::kDiskFullAt100 || fault == Fault::kDiskFullAt250;
    EXPECT_STREQ(HighScoreStatus(), full ? "SCORES NOT SAVED: DISK FULL" : "SCORES NOT SAVED: CANNOT WRITE FILE");
  }
  EXPECT_EQ(decode_file(), before);
  // The table shown was the stored one with the new entry in it.
  EXPECT_STREQ(hiscore[1].name, "lost");
  std::filesystem::remove("morvek.lck");
  std::filesystem::remove("morvek.new");

  run(7, "kept");
  EXPECT_EQ(decode_file(), table_bytes({{"first", 8}, {"kept", 7}, {"second", 6}}));
}

INSTANTIATE_TEST_SUITE_P(Faults, HiscoreFaultTest,
                         testing::Values(Fault::kLockFileIsDirectory, Fault::kNewFileIsDirectory,
                                         Fault::kDiskFullAt100, Fault::kDiskFullAt250));

TEST_F(HiscoreTest, UnreadableTableIsNeitherDiscardedNorReplaced) {
  std::filesystem::create_directory("morvek.hgh");  // exists, cannot be read
  testing::internal::CaptureStderr();
  run(4, "x");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_TRUE(std::filesystem::is_directory("morvek.hgh"));
}

// Every file step of a run of the screens, failed in turn, and the process
// ended just before it in turn: afterwards "morvek.hgh" always holds a valid
// table, the old one or the new one, and the next run stores its entry.
namespace crash {
int step_count = 0;   // steps seen so far in this run
int chosen_step = -1; // the step to act on
bool refuse(HiscoreStep, const char*) { return step_count++ != chosen_step; }
bool end_process(HiscoreStep, const char*) {
  if (step_count++ == chosen_step) _exit(42);
  return true;
}
bool count(HiscoreStep, const char*) { return ++step_count > 0; }
}  // namespace crash

class HiscoreCrashTest : public HiscoreTest {
 protected:
  void TearDown() override {
    hiscore_step_hook = nullptr;
    // A refused removal or an ended process may leave these behind.
    std::filesystem::remove("morvek.tmp");
    std::filesystem::remove("morvek.new");
    HiscoreTest::TearDown();
  }
  const std::vector<uint8_t> old_table = table_bytes({{"first", 8}, {"second", 6}});
  const std::vector<uint8_t> new_table = table_bytes({{"first", 8}, {"new", 7}, {"second", 6}});

  // Puts the old table back and clears what a previous step left.
  void reset() {
    write_bytes("morvek.hgh", encode(old_table));
    std::filesystem::remove("morvek.tmp");
    std::filesystem::remove("morvek.new");
  }
  // A valid table is there, and the next run without faults keeps it and
  // adds its entry.
  void expect_valid_table_then_recovery(int step) {
    std::vector<uint8_t> now = decode_file();
    EXPECT_TRUE(now == old_table || now == new_table) << "step " << step;
    hiscore_step_hook = nullptr;
    run(9, "next");
    std::vector<uint8_t> after = decode_file();
    ASSERT_EQ(after.size(), 200u) << "step " << step;
    EXPECT_EQ(std::string(after.begin(), after.begin() + 5), std::string("next", 5))
        << "step " << step;
  }
  int steps_of_a_run() {
    reset();
    crash::step_count = 0;
    hiscore_step_hook = crash::count;
    run(7, "new");
    hiscore_step_hook = nullptr;
    EXPECT_EQ(decode_file(), new_table);
    return crash::step_count;
  }
};

TEST_F(HiscoreCrashTest, EveryFailedStepLeavesAValidTable) {
  const int steps = steps_of_a_run();
  ASSERT_GE(steps, 9);  // read, lock, read, create, write, sync, close, rename, ...
  for (int step = 0; step < steps; ++step) {
    reset();
    crash::step_count = 0;
    crash::chosen_step = step;
    hiscore_step_hook = crash::refuse;
    testing::internal::CaptureStderr();
    run(7, "new");
    testing::internal::GetCapturedStderr();
    expect_valid_table_then_recovery(step);
  }
}

TEST_F(HiscoreCrashTest, ProcessEndedBeforeAnyStepLeavesAValidTable) {
  const int steps = steps_of_a_run();
  for (int step = 0; step < steps; ++step) {
    reset();
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      crash::step_count = 0;
      crash::chosen_step = step;
      hiscore_step_hook = crash::end_process;
      run(7, "new");
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42) << "step " << step;
    expect_valid_table_then_recovery(step);
  }
}

// ------------------------------------------------------------------------
// Storing at once, side by side with other games, through links, and what
// the table screen says.

// Whether any pixel of text row `row` (6 pixel lines) is lit.
bool row_has_ink(int row) {
  for (int y = row * 6; y < row * 6 + 6; ++y)
    for (int x = 0; x < 320; ++x)
      if (Virtual[y * 320 + x] != 0) return true;
  return false;
}

// The table is stored as soon as the name is entered: a run that ends in
// the fade after the name or while the table is on the screen (the window
// closed, the host out of input) keeps the new entry and leaves no working
// file.
TEST_F(HiscoreTest, RunEndedAfterTheNameKeepsTheEntry) {
  // In the fade-out after the name, on the table screen, at its wait for a key.
  const char* const ends[] = {"wait 2\nend\n", "wait 200\nend\n", ""};
  for (const char* end : ends) {
    write_bytes("morvek.hgh", encode(table_bytes({{"old", 9}})));
    gfx_test::Console console(std::string("wait 100\ntype quit\npress enter\n") + end);
    EXPECT_THROW(ManageHighScores(4), pc::HostExit) << end;
    EXPECT_EQ(decode_file(), table_bytes({{"old", 9}, {"quit", 4}})) << end;
  }
}

// A working file left by an older version is never the table while a table
// file exists: what is read is what is stored.
TEST_F(HiscoreTest, LeftoverWorkingFileNeverShadowsTheTable) {
  const std::vector<uint8_t> good = table_bytes({{"good", 9}});
  write_bytes("morvek.hgh", encode(good));
  write_bytes("morvek.tmp", table_bytes({{"stale", 99}}));
  ASSERT_EQ(TempHighScore(), 1);
  ASSERT_EQ(CryptHighScore(), 1);
  EXPECT_EQ(decode_file(), good);
  write_bytes("morvek.tmp", table_bytes({{"stale", 99}}));
  run(4, "new");
  EXPECT_EQ(decode_file(), table_bytes({{"good", 9}, {"new", 4}}));
}

// Two games ending in the same folder take turns: while one stores its
// table it holds the lock, and the other, which read the table for its
// screens before, reads it again under the lock and adds its entry to the
// first one's.
namespace together {
int holds_lock = -1;  // written by the first game while it holds the lock
int may_go_on = -1;   // read by the first game before it goes on
int has_read = -1;    // written by the second game, its screens' table read, before it locks
bool first(HiscoreStep step, const char*) {
  if (step == HiscoreStep::kRename) {
    char c = 1;
    if (write(holds_lock, &c, 1) != 1 || read(may_go_on, &c, 1) != 1) _exit(3);
  }
  return true;
}
bool second(HiscoreStep step, const char*) {
  char c = 1;
  if (step == HiscoreStep::kLock && write(has_read, &c, 1) != 1) _exit(3);
  return true;
}
}  // namespace together

TEST_F(HiscoreTest, TwoGamesEndingTogetherBothKeepTheirEntry) {
  write_bytes("morvek.hgh", encode(table_bytes({{"old", 9}})));
  int pipes[3][2];
  for (auto& p : pipes) ASSERT_EQ(pipe(p), 0);
  together::holds_lock = pipes[0][1];
  together::may_go_on = pipes[1][0];
  together::has_read = pipes[2][1];
  std::fflush(nullptr);
  const pid_t a = fork();
  ASSERT_GE(a, 0);
  if (a == 0) {
    hiscore_step_hook = together::first;
    run(7, "alpha");
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(pipes[0][0], &c, 1), 1);
  // The first game holds the lock between reading and renaming.
  const int probe = open("morvek.lck", O_RDONLY);
  ASSERT_GE(probe, 0);
  EXPECT_NE(flock(probe, LOCK_EX | LOCK_NB), 0);
  close(probe);

  const pid_t b = fork();
  ASSERT_GE(b, 0);
  if (b == 0) {
    hiscore_step_hook = together::second;
    run(5, "beta");
    _exit(0);
  }
  // The second game has read the old table for its screens and goes for the
  // lock, which the first one still holds.
  ASSERT_EQ(read(pipes[2][0], &c, 1), 1);
  ASSERT_EQ(write(pipes[1][1], &c, 1), 1);
  for (pid_t child : {a, b}) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  for (auto& p : pipes) {
    close(p[0]);
    close(p[1]);
  }
  EXPECT_EQ(decode_file(), table_bytes({{"old", 9}, {"alpha", 7}, {"beta", 5}}));
}

// Links planted under every name the store writes are removed or passed
// by, never written through: their targets stay as they were, and links to
// nowhere create nothing.
TEST_F(HiscoreTest, LinksAtTheWorkingNamesAreNeverWrittenThrough) {
  const std::vector<uint8_t> precious = {'k', 'e', 'e', 'p'};
  const char* names[] = {"morvek.tmp", "morvek.new", "morvek.lck", "morvek.hgh.damaged"};
  for (bool to_nowhere : {false, true}) {
    for (const char* name : names) {
      const std::string target = std::string("target_") + name;
      std::filesystem::remove(target);
      if (!to_nowhere) write_bytes(target, precious);
      std::filesystem::remove(name);
      std::filesystem::create_symlink(target, name);
    }
    std::vector<uint8_t> damaged = encode(table_bytes({{"old", 9}}));
    damaged[150] ^= 4;
    write_bytes("morvek.hgh", damaged);
    testing::internal::CaptureStderr();
    run(5, "me");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(decode_file(), table_bytes({{"me", 5}})) << to_nowhere;
    EXPECT_EQ(read_bytes("morvek.hgh.damaged.2"), damaged) << to_nowhere;
    std::filesystem::remove("morvek.hgh.damaged.2");
    for (const char* name : names) {
      const std::string target = std::string("target_") + name;
      if (to_nowhere)
        EXPECT_FALSE(std::filesystem::exists(target)) << target;
      else
        EXPECT_EQ(read_bytes(target), precious) << target;
    }
  }
}

// When the table cannot be stored the table screen says so in one line of
// its own font, in the free row under the heading; when all goes well that
// row stays empty. An unreadable table is not shown as an empty one.
namespace faults {
HiscoreStep step;
int error;
bool refuse(HiscoreStep s, const char*) {
  if (s != step) return true;
  errno = error;
  return false;
}
}  // namespace faults

TEST_F(HiscoreTest, TableScreenSaysWhyScoresWereNotSaved) {
  struct Case {
    const char* what;
    bool table_is_directory;
    HiscoreStep step;
    int error;  // 0: no step fails
    const char* status;
  };
  const Case cases[] = {
      {"all well", false, HiscoreStep::kLock, 0, ""},
      {"read-only folder", false, HiscoreStep::kLock, EROFS, "SCORES NOT SAVED: FOLDER IS READ-ONLY"},
      {"no permission", false, HiscoreStep::kCreate, EACCES, "SCORES NOT SAVED: FOLDER IS READ-ONLY"},
      {"disk full", false, HiscoreStep::kWrite, ENOSPC, "SCORES NOT SAVED: DISK FULL"},
      {"disk full at sync", false, HiscoreStep::kSync, ENOSPC, "SCORES NOT SAVED: DISK FULL"},
      {"table is a directory", true, HiscoreStep::kLock, 0, "TABLE UNREADABLE: SCORES NOT SAVED"},
  };
  const std::vector<uint8_t> before = encode(table_bytes({{"first", 8}}));
  for (const Case& c : cases) {
    std::filesystem::remove_all("morvek.hgh");
    if (c.table_is_directory)
      std::filesystem::create_directory("morvek.hgh");
    else
      write_bytes("morvek.hgh", before);
    faults::step = c.step;
    faults::error = c.error;
    hiscore_step_hook = c.error ? faults::refuse : nullptr;
    testing::internal::CaptureStderr();
    run(7, "me");
    const std::string err = testing::internal::GetCapturedStderr();
    hiscore_step_hook = nullptr;
    EXPECT_STREQ(HighScoreStatus(), c.status) << c.what;
    const bool failed = c.status[0] != '\0';
    EXPECT_EQ(row_has_ink(8), failed) << c.what;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), failed ? 1 : 0) << c.what << ": " << err;
    // The rows show the table, with the new entry even when it was not kept.
    EXPECT_EQ(row_has_ink(9), !c.table_is_directory) << c.what;
    if (!c.table_is_directory) {
      EXPECT_STREQ(hiscore[1].name, "me") << c.what;
      EXPECT_EQ(decode_file(), failed ? table_bytes({{"first", 8}}) : table_bytes({{"first", 8}, {"me", 7}}))
          << c.what;
    }
  }
  std::filesystem::remove_all("morvek.hgh");
}

// A close that fails after every byte was written (as a network folder or a
// full disk can report only then) leaves the table as it was and says so.
TEST_F(HiscoreTest, FailedCloseIsReported) {
  const std::vector<uint8_t> before = encode(table_bytes({{"first", 8}}));
  write_bytes("morvek.hgh", before);
  hiscore_close = [](int fd) {
    ::close(fd);
    errno = EIO;
    return -1;
  };
  testing::internal::CaptureStderr();
  run(7, "me");
  const std::string err = testing::internal::GetCapturedStderr();
  hiscore_close = ::close;
  EXPECT_STREQ(HighScoreStatus(), "SCORES NOT SAVED: CANNOT WRITE FILE");
  EXPECT_NE(err.find("morvek.new: Input/output error"), std::string::npos) << err;
  EXPECT_EQ(read_bytes("morvek.hgh"), before);
}

// A game stopped in the middle of its store keeps the lock: another game
// waits a while, then gives up and says so, and the table stays as it was.
TEST_F(HiscoreTest, ALockHeldOnGivesUpAndSaysSo) {
  const std::vector<uint8_t> before = encode(table_bytes({{"first", 8}}));
  write_bytes("morvek.hgh", before);
  const int held = ::open("morvek.lck", O_RDONLY | O_CREAT, 0666);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  hiscore_lock_wait_ms = 50;
  testing::internal::CaptureStderr();
  run(7, "me");
  const std::string err = testing::internal::GetCapturedStderr();
  hiscore_lock_wait_ms = 10000;
  ::close(held);
  EXPECT_STREQ(HighScoreStatus(), "SCORES NOT SAVED: TABLE IN USE");
  EXPECT_NE(err.find("morvek.lck"), std::string::npos) << err;
  EXPECT_EQ(read_bytes("morvek.hgh"), before);
}

// The status line keeps within the table's panel for the longest name a
// damaged table can be kept under; when every such name is taken the
// damaged table stays where it is.
TEST_F(HiscoreTest, LongestStatusLineFitsThePanel) {
  write_bytes("morvek.hgh.damaged", {1});
  for (int n = 2; n <= 98; ++n) write_bytes("morvek.hgh.damaged." + std::to_string(n), {1});
  write_bytes("morvek.hgh", {1, 2, 3});
  testing::internal::CaptureStderr();
  run(1, "x");
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(HighScoreStatus(), "DAMAGED TABLE KEPT AS MORVEK.HGH.DAMAGED.99");
  // The panel's inside spans text columns 12 to 61.
  for (int y = 8 * 6; y < 9 * 6; ++y) {
    for (int x = 0; x < 13 * 5; ++x) EXPECT_EQ(Virtual[y * 320 + x], 0) << x;
    for (int x = 61 * 5; x < 320; ++x) EXPECT_EQ(Virtual[y * 320 + x], 0) << x;
  }
  EXPECT_TRUE(row_has_ink(8));

  write_bytes("morvek.hgh", {4, 5, 6});
  testing::internal::CaptureStderr();
  run(1, "y");
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(HighScoreStatus(), "TABLE DAMAGED: SCORES NOT SAVED");
  EXPECT_EQ(read_bytes("morvek.hgh"), (std::vector<uint8_t>{4, 5, 6}));
}

// Names are data: a colour code or a line feed in a stored name is printed
// as a blank cell and changes neither the colour nor the row of the text.
TEST_F(HiscoreTest, NamesInTheFileArePrintedAsData) {
  std::vector<Row> rows = {{"@12ab", 30}, {"c\nd", 20}, {std::string("e\x01\x1b") + "f", 10}};
  rows.resize(10, Row{"full", 5});  // a full table: no name is asked
  write_bytes("morvek.hgh", encode(table_bytes(rows)));
  run(0, "");
  // "%20.15s": a name ends in column 14 + 19; each name's last letter is
  // lit in its own row and nothing is drawn below the rows.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Virtual[((9 + i) * 6 + 2) * 320 + 33 * 5 + 2], 255) << i;
  // The "@12" of the first name is three blank cells, not a colour.
  for (int col = 30 - 3; col < 30; ++col) EXPECT_EQ(Virtual[(9 * 6 + 2) * 320 + col * 5 + 2], 0) << col;
  EXPECT_EQ(Virtual[(9 * 6 + 2) * 320 + 32 * 5 + 2], 255);
  EXPECT_FALSE(row_has_ink(20));
  EXPECT_EQ(FontColor, 255);
}

// The table screens draw the pad's 128 random numbers where they end, after
// the closing key, as they always did, though the table is stored as soon as
// the name is in: the module player shares the generator, so the music in
// between plays the same. The stored pad holds those very numbers.
TEST_F(HiscoreTest, PadNumbersAreDrawnWhereTheScreensEnd) {
  struct Case {
    int32_t kills;
    const char* name;
  };
  const std::vector<Row> full = {{"a", 50}, {"b", 40}, {"c", 30}, {"d", 20}, {"e", 20},
                                 {"f", 20}, {"g", 20}, {"h", 20}, {"i", 20}, {"j", 20}};
  for (const Case& c : {Case{25, "bob"}, Case{3, ""}}) {
    write_bytes("morvek.hgh", encode(table_bytes(full)));
    crt_srand(1234);
    int expected[129];
    crt_rand_ahead(expected, 129);
    run(c.kills, c.name);
    EXPECT_EQ(crt_rand(), expected[128]) << c.kills;
    const std::vector<uint8_t> file = read_bytes("morvek.hgh");
    if (*c.name) {
      ASSERT_EQ(file.size(), 332u);
      for (int i = 0; i < 128; ++i) ASSERT_EQ(file[i], expected[i] & 0xFF) << i;
    }
  }
}

// The name field takes no control characters: Ctrl+Enter (a line feed),
// Escape and Tab are passed over; "@" is kept and stored as typed.
TEST_F(HiscoreTest, NameFieldTakesNoControlCharacters) {
  gfx_test::Console console(
      "wait 100\ntype a@1\ndown ctrl\npress enter\nup ctrl\npress esc\npress tab\ntype b\npress enter\n"
      "press space\n");
  ManageHighScores(3);
  EXPECT_EQ(decode_file(), table_bytes({{"a@1b", 3}}));
  EXPECT_EQ(FontColor, 255);
}

// Every file of the table lives in the player's folder, wherever the
// program's content is read from.
TEST_F(HiscoreTest, TableFilesAreInThePlayersFolder) {
  std::filesystem::create_directory("player");
  std::vector<uint8_t> damaged = encode(table_bytes({{"old", 9}}));
  damaged[140] ^= 2;
  write_bytes("player/morvek.hgh", damaged);
  pc::disk::set_folders("", "player");
  testing::internal::CaptureStderr();
  run(3, "far");
  testing::internal::GetCapturedStderr();
  pc::disk::set_folders("", "");
  EXPECT_EQ(read_bytes("player/morvek.hgh.damaged"), damaged);
  std::filesystem::rename("player/morvek.hgh", "morvek.hgh");
  EXPECT_EQ(decode_file(), table_bytes({{"far", 3}}));
  EXPECT_TRUE(std::filesystem::exists("player/morvek.lck"));
  EXPECT_FALSE(std::filesystem::exists("morvek.lck"));
}

// A replay's table lives in memory: the player's folder is neither read nor
// written, and the table the replay starts from is the one it was given.
TEST_F(HiscoreTest, MemoryTableNeverTouchesThePlayersFolder) {
  const std::vector<uint8_t> players = encode(table_bytes({{"player", 50}}));
  write_bytes("morvek.hgh", players);
  const std::vector<uint8_t> recorded = encode(table_bytes({{"recorded", 8}}), 99);
  struct Case {
    HighScoreFile state;
    std::vector<uint8_t> bytes;
    std::vector<Row> after;
  };
  const Case cases[] = {
      {HighScoreFile::kPresent, recorded, {{"recorded", 8}, {"rep", 4}}},
      {HighScoreFile::kMissing, {}, {{"rep", 4}}},
  };
  for (const Case& c : cases) {
    UseMemoryHighScores(c.state, c.bytes);
    hiscore_step_hook = [](HiscoreStep, const char* file) {
      ADD_FAILURE() << "a file step on " << file;
      return true;
    };
    run(4, "rep");
    hiscore_step_hook = nullptr;
    std::vector<uint8_t> now;
    EXPECT_EQ(ReadHighScoreFile(now), HighScoreFile::kPresent);
    UseFolderHighScores();
    write_bytes("replayed.hgh", now);
    std::filesystem::rename("replayed.hgh", "morvek.hgh");
    EXPECT_EQ(decode_file(), table_bytes(c.after));
    write_bytes("morvek.hgh", players);
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(".")) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"hiscore.pcx", "morvek.hgh", "text.frm"}));
  }
}

}  // namespace
