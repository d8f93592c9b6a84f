/*
 * Tests the timer handler that runs the PIT four times faster. `InitTimerHandler` saves the vector
 * 8 handler and sets divisor 16384 instead of 65536. Each tick increments `VLBPasses`; every
 * fourth tick is chained to the saved handler and the other three are acknowledged with 0x20 on
 * the controller, so the BIOS clock keeps its pace. `DoneTimerHandler` restores the divisor and
 * the vector.
 */
#include <gtest/gtest.h>

#include "input/pacing.h"
#include "pc/timer.h"
#include "support/machine_fixture.h"

namespace {

// Counts the ticks that are passed on.
int g_chained = 0;
void counting_bios_handler() { ++g_chained; }

struct InputPacingTest : MachineFixture {
  void SetUp() override {
    MachineFixture::SetUp();
    g_chained = 0;
    // These globals outlive each test, so every count starts at 0.
    VLBPasses = 0;
    dwTimerAccum = 0;
  }
  void TearDown() override {
    DoneTimerHandler();
    MachineFixture::TearDown();
  }
};

// Of 400 ticks, 100 are chained and 300 are acknowledged directly. The chained handler here writes
// nothing, so the controller sees only 300 writes. After a multiple of four ticks, `dwTimerAccum`
// is back to 0.
TEST_F(InputPacingTest, FourHundredTicksPassOneInFourOn) {
  dos_setvect(8, counting_bios_handler);
  InitTimerHandler();
  PortRecorder pic(0x20, 1);
  for (int i = 0; i < 400; ++i) {
    TimerHandler();
    if (i == 2) {
      EXPECT_EQ(g_chained, 0);  // ticks 4, 8, 12 ... are passed on
    }
    if (i == 3) {
      EXPECT_EQ(g_chained, 1);
    }
  }
  EXPECT_EQ(g_chained, 100);
  EXPECT_EQ(pic.writes.size(), 300u);
  for (const auto& w : pic.writes) EXPECT_EQ(w.value, 0x20);
  EXPECT_EQ(VLBPasses, 400);
  EXPECT_EQ(dwTimerAccum, 0);
}

TEST_F(InputPacingTest, TimerRunsFourTimesFasterAndTimeOfDayKeepsItsPace) {
  isr_t bios = dos_getvect(8);
  InitTimerHandler();
  EXPECT_EQ(pc::timer_divisor(), 16384u);
  uint32_t day = pc::bios_time_of_day();
  run_for(pc::kSecond);
  // 1193182 / 16384 = 72.8 ticks a second; the BIOS sees a quarter of them.
  EXPECT_GE(VLBPasses, 72);
  EXPECT_LE(VLBPasses, 73);
  // For example, 72 ticks give 72 / 4 = 18 BIOS ticks.
  EXPECT_EQ(pc::bios_time_of_day() - day, static_cast<uint32_t>(VLBPasses / 4));
  DoneTimerHandler();
  EXPECT_EQ(pc::timer_divisor(), 65536u);
  EXPECT_EQ(dos_getvect(8), bios);
}

// The second init must not overwrite the saved handler, or chaining would loop back into the timer
// handler; 8 ticks chain twice.
TEST_F(InputPacingTest, SecondInstallKeepsTheHandlerSavedFirst) {
  dos_setvect(8, counting_bios_handler);
  InitTimerHandler();
  InitTimerHandler();
  EXPECT_EQ(lpfnBIOSTimerHandler, counting_bios_handler);
  for (int i = 0; i < 8; ++i) TimerHandler();
  EXPECT_EQ(g_chained, 2);
  DoneTimerHandler();
  EXPECT_EQ(dos_getvect(8), counting_bios_handler);
}

}  // namespace
