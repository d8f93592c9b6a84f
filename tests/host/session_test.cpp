// The script commands of recorded sessions (clock values, the game's options,
// the sound card settings) and the names the recorder gives keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/script.h"

namespace {

TEST(PlayersSessionScriptTest, SessionCommandsParse) {
  pc::Script s;
  std::string error;
  ASSERT_TRUE(pc::parse_script("options /d 5 /aaargh\nenv BLASTER A220 I5 D1 H5 T6\nat 40\nclock -12\nend\n", s,
                               error))
      << error;
  EXPECT_TRUE(s.has_options);
  EXPECT_EQ(s.options, (std::vector<std::string>{"/d", "5", "/aaargh"}));
  ASSERT_EQ(s.env.size(), 1u);
  EXPECT_EQ(s.env[0].second, "A220 I5 D1 H5 T6");
  ASSERT_EQ(s.events.size(), 2u);
  EXPECT_TRUE(s.events[0].has_clock);
  EXPECT_EQ(s.events[0].clock, -12);
  EXPECT_EQ(s.events[0].retrace, 40u);
}

TEST(PlayersSessionScriptTest, BadSessionCommandsAreRefused) {
  for (const char* text : {"clock", "clock 12x", "clock 1 2", "env PATH /bin", "env"}) {
    pc::Script s;
    std::string error;
    EXPECT_FALSE(pc::parse_script(text, s, error)) << text;
    EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
  }
}

TEST(PlayersSessionScriptTest, EveryKeyNameComesBack) {
  // The recorder names keys by key_name; the script must read each name back
  // as the same bytes.
  for (int grey = 0; grey < 2; ++grey) {
    for (int scan = 1; scan < 0x80; ++scan) {
      std::string name = pc::key_name(static_cast<uint8_t>(scan), grey);
      if (name.empty()) continue;
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(pc::key_by_name(name, bytes)) << name;
      std::vector<uint8_t> want;
      if (grey) want.push_back(0xE0);
      want.push_back(static_cast<uint8_t>(scan));
      EXPECT_EQ(bytes, want) << name;
    }
  }
  EXPECT_EQ(pc::key_name(0x48, true), "up");
  EXPECT_EQ(pc::key_name(0x1E, false), "a");
}

}  // namespace
