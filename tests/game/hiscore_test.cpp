// The high score table: the file format byte for byte, qualifying counts,
// the order of equal counts, damaged files, the highlighted rows, and that no
// failure at any write step costs the stored table.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>

#include "game/hiscore.h"
#include "graphics/font.h"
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

// A changed byte anywhere in the masked table or in the sum discards the
// table: both files are deleted and the table starts empty.
TEST_F(HiscoreTest, AnyChangedByteDiscardsTheTable) {
  const std::vector<uint8_t> good = encode(table_bytes({{"keep", 9}}));
  for (int offset = 128; offset < 332; ++offset) {
    std::vector<uint8_t> bad = good;
    bad[offset] ^= 0x10;
    write_bytes("morvek.hgh", bad);
    write_bytes("morvek.tmp", table_bytes({{"old", 1}}));
    ASSERT_EQ(TempHighScore(), 0) << offset;
    ASSERT_FALSE(std::filesystem::exists("morvek.hgh"));
    ASSERT_FALSE(std::filesystem::exists("morvek.tmp"));
  }
  std::vector<uint8_t> cut(good.begin(), good.end() - 1);
  write_bytes("morvek.hgh", cut);
  EXPECT_EQ(TempHighScore(), 0);
  EXPECT_FALSE(std::filesystem::exists("morvek.hgh"));

  write_bytes("morvek.hgh", good);
  EXPECT_EQ(TempHighScore(), 1);
  EXPECT_EQ(read_bytes("morvek.tmp"), table_bytes({{"keep", 9}}));
  std::filesystem::remove("morvek.tmp");
}

TEST_F(HiscoreTest, DamagedTableIsReplacedByTheNewEntryOnly) {
  std::vector<uint8_t> bad = encode(table_bytes({{"gone", 99}}));
  bad[200] ^= 1;
  write_bytes("morvek.hgh", bad);
  run(5, "me");
  EXPECT_EQ(decode_file(), table_bytes({{"me", 5}}));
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
    write_bytes("morvek.tmp", plain);
    ASSERT_EQ(CryptHighScore(), 1);
    EXPECT_FALSE(std::filesystem::exists("morvek.tmp"));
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

enum class Fault { kWorkFileIsDirectory, kNewFileIsDirectory, kDiskFullAt100, kDiskFullAt250 };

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
    if (fault == Fault::kWorkFileIsDirectory) std::filesystem::create_directory("morvek.tmp");
    if (fault == Fault::kNewFileIsDirectory) std::filesystem::create_directory("morvek.new");
    if (fault == Fault::kDiskFullAt100) limit = std::make_unique<FileSizeLimit>(100);
    if (fault == Fault::kDiskFullAt250) limit = std::make_unique<FileSizeLimit>(250);
    testing::internal::CaptureStderr();
    run(7, "lost");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("morvek: ", 0), 0u) << err;
  }
  EXPECT_EQ(decode_file(), before);
  // The table shown was the stored one with the new entry in it.
  EXPECT_STREQ(hiscore[1].name, "lost");
  std::filesystem::remove("morvek.tmp");
  std::filesystem::remove("morvek.new");

  run(7, "kept");
  EXPECT_EQ(decode_file(), table_bytes({{"first", 8}, {"kept", 7}, {"second", 6}}));
}

INSTANTIATE_TEST_SUITE_P(Faults, HiscoreFaultTest,
                         testing::Values(Fault::kWorkFileIsDirectory, Fault::kNewFileIsDirectory,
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
  ASSERT_GE(steps, 12);  // two files written (create, write, sync, close), rename, ...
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

}  // namespace
