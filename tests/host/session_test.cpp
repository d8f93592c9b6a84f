// The script commands of recorded sessions (clock values, the game's options,
// the sound card settings, the high score table the run started with) and
// the names the recorder gives keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/script.h"
#include "host/session.h"
#include "support/gfx_fixtures.h"

namespace {

// The clock line goes with the event of the at line before it, so events[0] holds retrace 40 and
// clock -12; negative clock values are accepted.
TEST(PlayersSessionScriptTest, SessionCommandsParse) {
  pc::Script s;
  std::string error;
  ASSERT_TRUE(pc::parse_script("options /d 5 /aaargh\nenv BLASTER A220 I5 D1 H5 T6\nat 40\nclock -12\nend\n", s,
                               error))
      << error;
  EXPECT_TRUE(s.has_options);
  // Each word after options stays a separate entry, in order.
  EXPECT_EQ(s.options, (std::vector<std::string>{"/d", "5", "/aaargh"}));
  ASSERT_EQ(s.env.size(), 1u);
  // The env value keeps its inner spaces as one string.
  EXPECT_EQ(s.env[0].second, "A220 I5 D1 H5 T6");
  ASSERT_EQ(s.events.size(), 2u);
  EXPECT_TRUE(s.events[0].has_clock);
  EXPECT_EQ(s.events[0].clock, -12);
  EXPECT_EQ(s.events[0].retrace, 40u);
}

TEST(PlayersSessionScriptTest, BadSessionCommandsAreRefused) {
  // Refused cases: clock with no value, with trailing junk or with two values; env of a variable
  // other than BLASTER; env with no name.
  for (const char* text : {"clock", "clock 12x", "clock 1 2", "env PATH /bin", "env"}) {
    pc::Script s;
    std::string error;
    EXPECT_FALSE(pc::parse_script(text, s, error)) << text;
    // rfind from position 0 returning 0 checks that the error starts with the line prefix.
    EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
  }
}

// The table line: hex digits of the table file (either case), "empty",
// "none" or "unreadable"; a recording without one gives kNotGiven.
TEST(PlayersSessionScriptTest, TableLinesParse) {
  struct Case {
    std::string text;
    pc::ScriptTable table;
    std::vector<uint8_t> bytes;
  };
  // "empty" gives kFile with no bytes, which is distinct from kNone. 664 digits give 332 bytes,
  // two digits per byte.
  const Case cases[] = {
      {"at 3\n", pc::ScriptTable::kNotGiven, {}},
      {"table none\n", pc::ScriptTable::kNone, {}},
      {"table unreadable\n", pc::ScriptTable::kUnreadable, {}},
      {"table empty\n", pc::ScriptTable::kFile, {}},
      {"table 00fFa5\n", pc::ScriptTable::kFile, {0x00, 0xFF, 0xA5}},
      {"table " + std::string(664, '7') + "\n", pc::ScriptTable::kFile, std::vector<uint8_t>(332, 0x77)},
  };
  for (const Case& c : cases) {
    pc::Script s;
    std::string error;
    ASSERT_TRUE(pc::parse_script(c.text, s, error)) << error;
    EXPECT_EQ(s.table, c.table) << c.text;
    EXPECT_EQ(s.table_file, c.bytes) << c.text;
  }
  // The round trip covers both ends of the byte range and the sign boundary at 0x7f/0x80.
  const std::vector<uint8_t> all = {0, 1, 0x7f, 0x80, 0xfe, 0xff};
  std::vector<uint8_t> back;
  ASSERT_TRUE(pc::parse_table_hex(pc::table_hex(all), back));
  EXPECT_EQ(back, all);
}

TEST(PlayersSessionScriptTest, BadTableLinesAreRefused) {
  // 666 digits make 333 bytes, one more than the 332 accepted above. The other cases are an odd
  // digit count, a non-hex digit, two words, a repeated table line and a sign.
  const std::string too_long = "table " + std::string(666, '0');
  for (const char* text : {"table", "table 0", "table 0g", "table 00 11", "table none\ntable none", "table -1",
                           too_long.c_str()}) {
    pc::Script s;
    std::string error;
    EXPECT_FALSE(pc::parse_script(text, s, error)) << text;
    // Whatever the fault, the error text names the table.
    EXPECT_NE(error.find("table"), std::string::npos) << error;
  }
}

// A recording keeps the table file its run starts with, byte for byte.
TEST(PlayersSessionScriptTest, RecordingKeepsTheStartingTable) {
  gfx_test::ScratchDir dir;
  std::vector<uint8_t> file(332);
  // i * 7 wraps to a byte, so the bytes vary across the file. For example, i = 40 gives 280,
  // stored as 24.
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7);
  struct Case {
    const char* what;
    bool present;
    std::string line;
  };
  const Case cases[] = {{"no table", false, "table none"}, {"a table", true, "table " + pc::table_hex(file)}};
  // The cases run in order. The first records before morvek.hgh is written, so it sees no table.
  for (const Case& c : cases) {
    if (c.present) gfx_test::write_bytes("morvek.hgh", file);
    std::string error;
    ASSERT_TRUE(pc::session::start_recording("session.txt", {"/d", "3"}, error)) << error;
    pc::session::stop_recording(false);
    std::ifstream in("session.txt");
    std::stringstream text;
    text << in.rdbuf();
    // The newlines on both sides require the table line to stand as a whole line in the recording.
    EXPECT_NE(text.str().find("\n" + c.line + "\n"), std::string::npos) << c.what << ":\n" << text.str();
    pc::Script s;
    ASSERT_TRUE(pc::parse_script(text.str(), s, error)) << error;
    EXPECT_EQ(s.table, c.present ? pc::ScriptTable::kFile : pc::ScriptTable::kNone) << c.what;
    EXPECT_EQ(s.table_file, c.present ? file : std::vector<uint8_t>()) << c.what;
  }
}

TEST(PlayersSessionScriptTest, EveryKeyNameComesBack) {
  // The recorder names keys by key_name; the script must read each name back
  // as the same bytes.
  for (int grey = 0; grey < 2; ++grey) {
    // Scan code 0 is skipped. Grey keys are tried over the same 1..0x7f range.
    for (int scan = 1; scan < 0x80; ++scan) {
      std::string name = pc::key_name(static_cast<uint8_t>(scan), grey);
      // Scan codes that key_name leaves unnamed are not checked.
      if (name.empty()) continue;
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(pc::key_by_name(name, bytes)) << name;
      std::vector<uint8_t> want;
      // Grey keys read back with the 0xE0 prefix byte before the scan code.
      if (grey) want.push_back(0xE0);
      want.push_back(static_cast<uint8_t>(scan));
      EXPECT_EQ(bytes, want) << name;
    }
  }
  EXPECT_EQ(pc::key_name(0x48, true), "up");
  EXPECT_EQ(pc::key_name(0x1E, false), "a");
}

}  // namespace
