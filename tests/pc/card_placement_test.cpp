// Sound cards and the machine's own devices: a card the environment places
// on a port or an IRQ line of the machine itself is not fitted, the machine
// keeps working, and the game runs as with no card, saying why.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "music/frontend.h"
#include "pc/gf1.h"
#include "pc/host.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/sb16.h"
#include "support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

// Sets the sound variables for one case and puts the old ones back after it.
class SoundEnvironment {
 public:
  SoundEnvironment(const char* blaster, const char* ultrasnd) {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(name);
    }
    if (blaster) setenv("BLASTER", blaster, 1);
    if (ultrasnd) setenv("ULTRASND", ultrasnd, 1);
  }
  ~SoundEnvironment() {
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i])
        setenv(kNames[i], saved_[i]->c_str(), 1);
      else
        unsetenv(kNames[i]);
    }
  }

 private:
  static constexpr const char* kNames[] = {"BLASTER", "ULTRASND", "MORVEK_SB_VERSION", "MORVEK_GUS_MEMORY"};
  std::vector<std::optional<std::string>> saved_;
};

struct CardPlacementTest : MachineFixture {
  void TearDown() override {
    Deinit_Card();
    Sound_CFG = SoundConfig{};
    sb16::remove();
    gf1::remove();
    MachineFixture::TearDown();
  }
  // Switches the machine on again with the given variables.
  void power_on_with(const char* blaster, const char* ultrasnd) {
    SoundEnvironment env(blaster, ultrasnd);
    pc::power_on();
    host.begin();
  }
};

// The ports of 0 .. 0x3FF that the machine's own devices answer, with them.
std::vector<std::pair<int, pc::PortHandler*>> board_ports() {
  std::vector<std::pair<int, pc::PortHandler*>> ports;
  for (int p = 0; p < 0x400; ++p) {
    pc::PortHandler* h = pc::port_handler(static_cast<uint16_t>(p));
    if (h && h->board_device()) ports.emplace_back(p, h);
  }
  return ports;
}

TEST_F(CardPlacementTest, TheMachineNamesEveryDeviceOfItsOwn) {
  power_on_with(nullptr, nullptr);
  const auto ports = board_ports();
  // Interrupt controllers, timer, keyboard controller, VGA, DMA controllers
  // and their page registers.
  for (int p : {0x00, 0x0F, 0x20, 0x21, 0x40, 0x43, 0x60, 0x61, 0x64, 0x81, 0x8F, 0xA0, 0xA1, 0xC0, 0xDF,
                0x3C7, 0x3C9, 0x3DA}) {
    EXPECT_NE(pc::board_port_in(static_cast<uint16_t>(p), 1), -1) << std::hex << p;
  }
  EXPECT_EQ(pc::board_port_in(0x220, 0x10), -1);
  EXPECT_STREQ(pc::irq_owner(0), "the system timer");
  EXPECT_STREQ(pc::irq_owner(1), "the keyboard");
  EXPECT_NE(pc::irq_owner(2), nullptr);
  for (int irq = 3; irq < 16; ++irq) EXPECT_EQ(pc::irq_owner(irq), nullptr) << irq;
}

// Every base port in 0 .. 0x3FF in steps of 16 and a few odd ones: a card
// whose ports would cover one of the machine's is not fitted, and every port
// of the machine still reaches its own device.
TEST_F(CardPlacementTest, NoCardOnTheMachinesOwnPorts) {
  power_on_with(nullptr, nullptr);
  const auto board = board_ports();
  std::vector<int> bases;
  for (int b = 0; b < 0x400; b += 0x10) bases.push_back(b);
  for (int b : {0x3D5, 0x5B, 0x1F, 0x2C0 - 0x100}) bases.push_back(b);
  for (int base : bases) {
    auto covers = [&](int first) {
      for (const auto& [p, h] : board)
        if (p >= first && p < first + 16) return true;
      return false;
    };
    char blaster[32], ultrasnd[32];
    std::snprintf(blaster, sizeof blaster, "A%X I5 D1 H5", base);
    std::snprintf(ultrasnd, sizeof ultrasnd, "%X,1,1,5,5", base);
    power_on_with(blaster, ultrasnd);
    EXPECT_EQ(sb16::installed(), !covers(base)) << blaster;
    EXPECT_EQ(gf1::card() != nullptr, !covers(base) && !covers(base + 0x100)) << ultrasnd;
    for (const auto& [p, h] : board) ASSERT_EQ(pc::port_handler(static_cast<uint16_t>(p)), h) << blaster;
  }
}

TEST_F(CardPlacementTest, NoCardOnTheMachinesOwnIrqLines) {
  struct Case {
    const char* blaster;
    bool fitted;
  } blaster_cases[] = {
      {"A220 I0 D1", false},  {"A220 I1 D1", false},  {"A220 I2 D1", false},
      {"A220 I09 D1", false},  // a leading 0 is octal: "09" reads as 0
      {"A220 I16 D1", false},  {"A220 I3 D1", true},    {"A220 I5 D1 H5", true},
      {"A220 I7 D1", true},    {"A220 I10 D1", true},   {"A220 I012 D1", true},  // IRQ 10
  };
  for (const Case& c : blaster_cases) {
    power_on_with(c.blaster, nullptr);
    EXPECT_EQ(sb16::installed(), c.fitted) << c.blaster;
  }
  struct UltraCase {
    const char* ultrasnd;
    bool fitted;
  } ultra_cases[] = {
      {"240,1,1,0,0", false}, {"240,1,1,1,1", false}, {"240,1,1,2,2", true},  // the card's 2 is line 9
      {"240,1,1,11,11", true},
  };
  for (const UltraCase& c : ultra_cases) {
    power_on_with(nullptr, c.ultrasnd);
    EXPECT_EQ(gf1::card() != nullptr, c.fitted) << c.ultrasnd;
  }
}

TEST_F(CardPlacementTest, TheMachineKeepsItsKeyboardAndRetraceUnderARefusedCard) {
  for (const char* blaster : {"A60 I5 D1 H5", "A20 I5 D1 H5", "A3D0 I5 D1 H5", "A220 I1 D1 H5"}) {
    power_on_with(blaster, nullptr);
    pc::keyboard_send(0x1E);
    pc::keyboard_send(0x9E);
    run_for(20'000'000);
    ASSERT_TRUE(kbhit()) << blaster;
    EXPECT_EQ(getch(), 'a') << blaster;
    bool seen[2] = {false, false};
    for (int i = 0; i < 2000 && !(seen[0] && seen[1]); ++i) {
      seen[(inp(0x3DA) & 0x08) != 0] = true;
      run_for(100'000);
    }
    EXPECT_TRUE(seen[0] && seen[1]) << blaster << ": the retrace bit must come and go";
  }
}

// The game's start-up of the sound on settings it cannot use: the card is
// dropped and one notice says which setting and that the game goes silent.
TEST_F(CardPlacementTest, RefusedSettingsAreSaid) {
  struct Case {
    const char* blaster;
    const char* ultrasnd;
    std::vector<std::string> said;  // in the last notice
  } cases[] = {
      {"A3D0 I5 D1 H5", nullptr, {"no Sound Blaster answers at port 3D0", "without music"}},
      {"A220 I2 D1 H5", nullptr, {"no Sound Blaster answers at port 220", "A220 I2 D1 H5"}},
      {"A220 I09 D1 H5", nullptr, {"I09 reads as 0", "octal", "no Sound Blaster answers at port 220"}},
      {"A0x220 I5 D1 H5", nullptr, {"answers at port 0 ", "A0x220 reads as port 0", "hexadecimal digits alone"}},
      {nullptr, "240,1,1,9,9", {"cannot use IRQ 9", "240,1,1,9,9", "without music"}},
      {nullptr, "240,2,2,5,5", {"cannot use DMA 2"}},
      {"A220 I5 D1 H5", "240,1,1,9,9", {"cannot use IRQ 9", "BLASTER is not used while ULTRASND is set"}},
      {nullptr, "3D0,1,1,5,5", {"no UltraSound answers at port 3D0"}},
  };
  for (const Case& c : cases) {
    power_on_with(c.blaster, c.ultrasnd);
    SoundEnvironment env(c.blaster, c.ultrasnd);
    const size_t before = pc::notices().size();
    Detect_Card(&Sound_CFG);
    EXPECT_NE(Init_Card(26), 0) << (c.blaster ? c.blaster : c.ultrasnd);
    EXPECT_EQ(Sound_CFG.card_type, CARD_NONE);
    ASSERT_EQ(pc::notices().size(), before + 1) << (c.blaster ? c.blaster : c.ultrasnd);
    for (const std::string& s : c.said)
      EXPECT_NE(pc::notices().back().find(s), std::string::npos) << pc::notices().back();
    Deinit_Card();
  }
}

// Settings that cannot be read at all: the card keeps its factory settings,
// and a notice says so.
TEST_F(CardPlacementTest, UnreadableSettingsAreSaid) {
  struct Case {
    const char* blaster;
    const char* ultrasnd;
    const char* version;
    const char* said;
  } cases[] = {
      {"a220 i7 d1", nullptr, nullptr, "the factory settings A220 I5 D1 are used"},
      {"", nullptr, nullptr, "names no port, IRQ or DMA"},
      {nullptr, "garbage", nullptr, "the UltraSound's factory settings 240,1,1,11,11 are used"},
      {"A220 I5 D1 H5", nullptr, "banana", "MORVEK_SB_VERSION \"banana\" is no DSP version"},
      {"A220 I5 D1 H5", nullptr, "0.5", "MORVEK_SB_VERSION \"0.5\""},
  };
  for (const Case& c : cases) {
    SoundEnvironment env(c.blaster, c.ultrasnd);
    if (c.version) setenv("MORVEK_SB_VERSION", c.version, 1);
    const size_t before = pc::notices().size();
    pc::power_on();
    host.begin();
    Detect_Card(&Sound_CFG);
    EXPECT_EQ(Init_Card(26), 0) << c.said;  // the card comes up all the same
    ASSERT_EQ(pc::notices().size(), before + 1) << c.said;
    EXPECT_NE(pc::notices().back().find(c.said), std::string::npos) << pc::notices().back();
    Deinit_Card();
  }
}

TEST_F(CardPlacementTest, GoodSettingsSayNothing) {
  for (auto [blaster, ultrasnd] : {std::pair<const char*, const char*>{"A220 I5 D1 H5", nullptr},
                                   {"A220 I7 D1", nullptr},
                                   {nullptr, "240,1,1,5,5"},
                                   {nullptr, "240,1,1,2,2"}}) {
    power_on_with(blaster, ultrasnd);
    SoundEnvironment env(blaster, ultrasnd);
    const size_t before = pc::notices().size();
    Detect_Card(&Sound_CFG);
    EXPECT_EQ(Init_Card(26), 0) << (blaster ? blaster : ultrasnd);
    EXPECT_EQ(pc::notices().size(), before) << pc::notices().back();
    Deinit_Card();
  }
}

// The whole game on a card the machine refused: the title comes up, Esc
// leaves, and the program ends normally with its banner.
TEST(CardPlacementGameTest, TheGameRunsSilentOnACardItCannotUse) {
  const fs::path data = MORVEK_DATA_DIR;
  const fs::path binary = data.parent_path() / "morvek";
  if (!fs::exists(binary) || !fs::exists(data / "title.pcx")) GTEST_SKIP() << "no game built";
  const fs::path dir = fs::temp_directory_path() / ("morvek_cards_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& entry : fs::directory_iterator(data))
    if (entry.is_regular_file() && entry.path().filename() != "morvek.hgh")
      fs::copy_file(entry.path(), dir / entry.path().filename());
  {
    std::ofstream script(dir / "esc.txt");
    script << "at 300\npress esc\n";
  }
  const char* values[] = {"BLASTER='A3D0 I5 D1 H5'", "BLASTER='A60 I5 D1 H5'", "BLASTER='A20 I5 D1 H5'",
                          "BLASTER='A220 I0 D1 H5'", "BLASTER='A220 I1 D1 H5'", "BLASTER='A220 I2 D1 H5'",
                          "BLASTER='A220 I09 D1 H5'", "ULTRASND='3D0,1,1,5,5'", "ULTRASND='240,1,1,1,1'"};
  for (const char* value : values) {
    // A game that hangs (spinning on a port a card took over, with time
    // standing still) is stopped by the timeout and fails.
    const std::string command = "cd '" + dir.string() + "' && env -u BLASTER -u ULTRASND " + value + " timeout 60 '" +
                                binary.string() + "' --headless --frames 3000 --script '" +
                                (dir / "esc.txt").string() + "' > '" + (dir / "out.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(dir / "out.txt");
    std::stringstream out;
    out << in.rdbuf();
    EXPECT_EQ(status, 0) << value << "\n" << out.str();
    EXPECT_NE(out.str().find("Thanks for playing"), std::string::npos) << value << "\n" << out.str();
    EXPECT_NE(out.str().find("without music and sound effects"), std::string::npos) << value << "\n" << out.str();
  }
  fs::remove_all(dir);
}

}  // namespace
