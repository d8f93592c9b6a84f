// A freshly switched-on PC on the headless host's virtual clock, for the
// tests of the devices and of the modules built on them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/headless.h"
#include "pc/display.h"
#include "pc/machine.h"
#include "pc/pc.h"

struct MachineFixture : ::testing::Test {
  pc::HeadlessHost host{settings(), pc::Script{}};

  static pc::HeadlessHost::Settings settings() {
    pc::HeadlessHost::Settings s;
    s.end_when_out_of_input = false;
    return s;
  }

  void SetUp() override {
    pc::power_on();
    host.begin();
  }
  void TearDown() override {
    pc::set_frame_sink(nullptr);
    pc::set_host(nullptr);
  }
  // Lets machine time run for `ns` nanoseconds.
  void run_for(pc::Time ns) {
    pc::Time end = pc::now() + ns;
    while (pc::now() < end) {
      host.idle(std::min(pc::next_event(), end));
      pc::poll();
    }
  }
};

// Records every write to a range of ports and passes it on to the device.
class PortRecorder : public pc::PortHandler {
 public:
  struct Write {
    uint16_t port;
    uint8_t value;
  };
  std::vector<Write> writes;

  PortRecorder(uint16_t first, unsigned count) : first_(first), count_(count) {
    for (unsigned i = 0; i < count; ++i) inner_.push_back(pc::port_handler(first + i));
    pc::map_ports(first, count, this);
  }
  ~PortRecorder() override {
    for (unsigned i = 0; i < count_; ++i) pc::map_ports(first_ + i, 1, inner_[i]);
  }
  uint8_t in(uint16_t port) override {
    pc::PortHandler* h = inner_[port - first_];
    return h ? h->in(port) : 0xFF;
  }
  void out(uint16_t port, uint8_t value) override {
    writes.push_back({port, value});
    if (pc::PortHandler* h = inner_[port - first_]) h->out(port, value);
  }

 private:
  uint16_t first_;
  unsigned count_;
  std::vector<pc::PortHandler*> inner_;
};
