// A headless host run in the test's own process: a script from text, and
// the program's waits repeated until the host ends the run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/headless.h"
#include "host/script.h"
#include "pc/display.h"
#include "pc/host.h"
#include "pc/machine.h"

struct HeadlessFixture : ::testing::Test {
  void TearDown() override {
    pc::set_frame_sink(nullptr);
    pc::set_host(nullptr);
  }
  static pc::Script script(const char* text) {
    pc::Script s;
    std::string error;
    EXPECT_TRUE(pc::parse_script(text, s, error)) << error;
    return s;
  }
  struct End {
    bool ended;        // the host ended the run (HostExit)
    int code;          // its exit code
    uint64_t retrace;  // the retrace it ended at
  };
  // Powers the machine on, starts `host` and runs `wait` (one of the
  // program's waits) over and over until the host ends the run, at most
  // `waits` times.
  template <class Wait>
  static End run_to_end(pc::HeadlessHost& host, Wait wait, int waits = 200000) {
    pc::power_on();
    host.begin();
    try {
      for (int i = 0; i < waits; ++i) wait();
    } catch (const pc::HostExit& e) {
      return {true, e.exit_code, pc::display_retraces()};
    }
    return {false, 0, pc::display_retraces()};
  }
};
