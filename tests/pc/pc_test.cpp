#include <gtest/gtest.h>

#include "pc/pc.h"

namespace {

// A device that raises one IRQ at each of a list of times.
class IrqAt : public pc::Device {
 public:
  IrqAt(int irq, std::vector<pc::Time> times) : irq_(irq), times_(std::move(times)) {}
  pc::Time next_event() const override { return i_ < times_.size() ? times_[i_] : pc::kNever; }
  void advance(pc::Time t) override {
    while (i_ < times_.size() && times_[i_] <= t) {
      pc::raise_irq(irq_);
      ++i_;
    }
  }

 private:
  int irq_;
  std::vector<pc::Time> times_;
  size_t i_ = 0;
};

std::vector<std::pair<char, pc::Time>> g_log;
void isr_timer() {
  g_log.push_back({'T', pc::now()});
  outp(0x20, 0x20);
}
void isr_sb() {
  g_log.push_back({'S', pc::now()});
  outp(0xA0, 0x20);
  outp(0x20, 0x20);
}
void isr_no_eoi() { g_log.push_back({'N', pc::now()}); }

struct PcTest : ::testing::Test {
  pc::VirtualClock clock;
  void SetUp() override {
    pc::reset();
    g_log.clear();
    pc::set_host(&clock);
  }
  void TearDown() override { pc::set_host(nullptr); }
};

TEST_F(PcTest, UnownedPortsReadAllOnes) {
  EXPECT_EQ(inp(0x2F0), 0xFF);
  EXPECT_EQ(inpw(0x2F0), 0xFFFF);
  outp(0x2F0, 1);  // ignored
}

TEST_F(PcTest, IrqsAreDeliveredInTimeOrderAcrossBothControllers) {
  IrqAt timer(0, {100, 300});
  IrqAt card(10, {200});
  pc::attach(&timer);
  pc::attach(&card);
  outp(0xA1, static_cast<uint8_t>(inp(0xA1) & ~0x04));  // unmask IRQ 10
  dos_setvect(8, isr_timer);
  dos_setvect(0x72, isr_sb);
  clock.t = 1000;
  pc::poll();
  pc::detach(&timer);
  pc::detach(&card);
  ASSERT_EQ(g_log.size(), 3u);
  EXPECT_EQ(g_log[0], std::make_pair('T', pc::Time{100}));
  EXPECT_EQ(g_log[1], std::make_pair('S', pc::Time{200}));
  EXPECT_EQ(g_log[2], std::make_pair('T', pc::Time{300}));
  EXPECT_EQ(pc::now(), 1000u);
}

TEST_F(PcTest, MaskedDisabledAndInServiceIrqsWait) {
  IrqAt timer(0, {10, 20});
  pc::attach(&timer);
  dos_setvect(8, isr_no_eoi);
  disable();
  clock.t = 15;
  pc::poll();
  EXPECT_TRUE(g_log.empty());
  enable();  // the pending request is taken at once
  ASSERT_EQ(g_log.size(), 1u);
  clock.t = 30;
  pc::poll();  // no EOI yet: the second tick stays requested
  EXPECT_EQ(g_log.size(), 1u);
  EXPECT_EQ(pc::pic_state().irr[0] & 1, 1);
  outp(0x20, 0x20);
  pc::poll();
  EXPECT_EQ(g_log.size(), 2u);
  pc::detach(&timer);
}

TEST_F(PcTest, IdleMovesVirtualTimeToTheNextEvent) {
  IrqAt timer(0, {500});
  pc::attach(&timer);
  dos_setvect(8, isr_timer);
  pc::idle();
  EXPECT_EQ(pc::now(), 500u);
  EXPECT_EQ(g_log.size(), 1u);
  pc::detach(&timer);
}

TEST_F(PcTest, DpmiAllocatesAndFreesConventionalMemory) {
  REGS r{};
  r.w.ax = 0x0100;
  r.w.bx = 385;  // 6144 bytes + 1 paragraph
  int386(0x31, &r, &r);
  ASSERT_EQ(r.x.cflag, 0u);
  uint32_t first = r.w.ax * 16u;
  uint16_t sel = r.w.dx;
  r = {};
  r.w.ax = 0x0100;
  r.w.bx = 16;
  int386(0x31, &r, &r);
  EXPECT_GE(r.w.ax * 16u, first + 385 * 16u);  // no overlap
  r = {};
  r.w.ax = 0x0101;
  r.w.dx = sel;
  int386(0x31, &r, &r);
  EXPECT_EQ(r.x.cflag, 0u);
  r = {};
  r.w.ax = 0x0101;
  r.w.dx = sel;  // freed twice
  int386(0x31, &r, &r);
  EXPECT_EQ(r.x.cflag, 1u);
  r = {};
  r.w.ax = 0x0100;
  r.w.bx = 0xFFFF;  // more than conventional memory holds
  int386(0x31, &r, &r);
  EXPECT_EQ(r.x.cflag, 1u);
}

}  // namespace

// Every reset after the first clears what the program wrote: the first,
// at power-on, finds memory as it started (zero) and leaves it alone. Bytes
// at the start, in the middle and at the last address.
TEST_F(PcTest, ResetClearsWrittenMemory) {
  const uint32_t places[] = {0, 0xA0000, pc::kMemorySize - 1};
  for (int round = 0; round < 2; ++round) {
    for (uint32_t at : places) pc::memory[at] = static_cast<uint8_t>(0x5A + round);
    pc::reset();
    for (uint32_t at : places) EXPECT_EQ(pc::memory[at], 0) << "round " << round << ", address " << at;
  }
}
