// The keypad in the game's high score name: with Num Lock pressed, its keys
// type digits through the BIOS keyboard into the name, end to end (the game
// binary, headless, on the recorded victory session with the name typed on
// the keypad).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The first name of "morvek.hgh": 128 pad bytes, then the table masked with
// them (20 bytes an entry, the name first), then a sum.
std::string FirstName(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() != 332) return "(no table)";
  std::string name;
  for (int i = 0; i < 16; ++i) {
    const char c = static_cast<char>(bytes[128 + i] ^ bytes[i]);
    if (c == '\0') break;
    name += c;
  }
  return name;
}

TEST(KeypadNameTest, NumLockLetsTheKeypadTypeDigitsIntoTheName) {
  const fs::path data = MORVEK_DATA_DIR;
  const fs::path binary = data.parent_path() / "morvek";
  if (!fs::exists(binary) || !fs::exists(data / "title.pcx")) GTEST_SKIP() << "no game built";
  const fs::path dir = fs::temp_directory_path() / ("morvek_keypad_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& entry : fs::directory_iterator(data))
    if (entry.is_regular_file() && entry.path().filename() != "morvek.hgh")
      fs::copy_file(entry.path(), dir / entry.path().filename());

  // The recorded victory, its name typed as V, Num Lock, keypad 1 2 3 0,
  // Num Lock again and keypad 7 (Home with Num Lock off: no character).
  std::ifstream golden(fs::path(MORVEK_SOURCE_DIR) / "tests" / "golden" / "cycle_victory.script");
  std::stringstream script;
  std::string line;
  bool replaced = false;
  while (std::getline(golden, line)) {
    if (line == "type VICTOR") {
      line = "type V\npress numlock\npress kp1\npress kp2\npress kp3\npress kp0\npress numlock\npress kp7";
      replaced = true;
    }
    script << line << "\n";
  }
  ASSERT_TRUE(replaced) << "the victory session no longer types its name";
  std::ofstream(dir / "keypad.script") << script.str();

  const std::string command = "cd '" + dir.string() + "' && timeout 300 '" + binary.string() +
                              "' --headless --frames 40000 --script keypad.script /nosound > out.txt 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(FirstName(dir / "morvek.hgh"), "V1230");
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace
