// The browser's program: host_main of the page (web/morvek.js starts it with
// the arguments the page's settings and address give), in place of the
// command line's host/main.cpp. The game's files are in /data (packed into
// the page), the player's in /save (kept in the browser's storage by the
// page), and every run is recorded to /tmp for the page's download button.
//
// Arguments (the page's, not the player's):
//   --script FILE | --replay FILE   keys of a test, or a recorded session
//   --turbo                         a test's run: the clock as the headless host moves it
//   --capture N,N,...               retraces whose canvas the page keeps
//   --frames N                      end after N retraces
//   --seed N                        the machine's clock() starts at N ms
// and after them the game's options (/aaargh, /d N, /8b, /nosound).
#include "host/main.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/main.h"
#include "host/audio_out.h"
#include "host/folders.h"
#include "host/run_script.h"
#include "host/session.h"
#include "host/web.h"
#include "host/web_page.h"
#include "pc/crt.h"
#include "pc/disk.h"
#include "pc/host.h"
#include "pc/machine.h"

namespace {

constexpr const char* kContent = "/data";
constexpr const char* kSave = "/save";
constexpr const char* kRecording = "/tmp/morvek-session.txt";

struct PageOptions {
  std::string script_path, replay_path;
  pc::WebHost::Settings host;
  long seed = 0;
  std::vector<std::string> game_args;
};

pc::WebHost* g_host = nullptr;  // never freed: atexit procedures may still wait on it
bool g_finished = false;
bool g_host_ended_run = false;
std::vector<std::string> g_game_args;
std::vector<char*> g_game_argv;

bool parse_number(const std::string& text, uint64_t& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18) return false;
  value = std::strtoull(text.c_str(), nullptr, 10);
  return true;
}

bool parse_page_options(int argc, char** argv, PageOptions& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    uint64_t n = 0;
    if (a == "--turbo") {
      o.host.turbo = true;
    } else if ((a == "--script" || a == "--replay") && has_value) {
      (a == "--script" ? o.script_path : o.replay_path) = argv[++i];
    } else if (a == "--frames" && has_value && parse_number(argv[i + 1], n)) {
      o.host.frames = n;
      ++i;
    } else if (a == "--seed" && has_value && parse_number(argv[i + 1], n)) {
      o.seed = static_cast<long>(n);
      ++i;
    } else if (a == "--capture" && has_value) {
      std::string list = argv[++i];
      for (size_t at = 0; at <= list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        if (!parse_number(list.substr(at, comma - at), n)) {
          error = "--capture: not a list of retraces: '" + list + "'";
          return false;
        }
        o.host.captures.insert(n);
        at = comma + 1;
      }
    } else if (a.rfind("--", 0) == 0) {
      error = "not a page option, or its value is missing or wrong: " + a;
      return false;
    } else {
      o.game_args.push_back(a);
    }
  }
  return true;
}

void finish_host() {
  if (g_finished) return;
  g_finished = true;
  if (g_host) g_host->finish();
  pc::session::stop_recording(g_host_ended_run);
  audio_out::close();
  std::fflush(nullptr);
}


int fail(const std::string& text, int code) {
  std::fprintf(stderr, "morvek: %s\n", text.c_str());
  pc::web::page::ended(code);
  return code;
}

}  // namespace

const char* host_usage() { return "the page's settings choose the game's options"; }

int host_main(int argc, char** argv) {
  PageOptions o;
  std::string error;
  if (!parse_page_options(argc, argv, o, error)) return fail(error, 2);
  pc::Script script;
  const bool replay = !o.replay_path.empty();
  const std::string& keys = replay ? o.replay_path : o.script_path;
  if (!keys.empty() && !pc::load_run_script(keys, replay, script, error)) return fail(error, 2);
  g_game_args = pc::run_game_args(script, o.game_args, replay, {});
  g_game_argv.assign(1, argv[0]);
  for (std::string& a : g_game_args) g_game_argv.push_back(a.data());
  g_game_argv.push_back(nullptr);
  pc::use_run_table(script, replay);
  if (std::vector<std::string> missing = pc::missing_content(kContent); !missing.empty())
    return fail("the page's files are incomplete (" + missing.front() + " is missing from " + kContent + ")", 1);
  if (chdir(kSave) != 0) return fail(std::string(kSave) + ": " + std::strerror(errno), 1);
  pc::disk::set_folders(kContent, kSave);

  // The machine's AUTOEXEC: without a configured card it has a Sound Blaster 16.
  if (!std::getenv("BLASTER") && !std::getenv("ULTRASND")) setenv("BLASTER", "A220 I5 D1 H5 T6", 1);
  pc::power_on();
  crt_set_clock_offset(o.seed);
  if (!pc::session::start_recording(kRecording, g_game_args, error))
    pc::notice("this run is not recorded: " + error);
  g_host = new pc::WebHost(o.host, std::move(script));
  g_host->begin();
  std::atexit(finish_host);  // the game may end with exit(); the page hears its status (Module.onExit)

  int code = 0;
  try {
    code = game_main(static_cast<int>(g_game_argv.size()) - 1, g_game_argv.data());
  } catch (const pc::HostExit& e) {
    code = e.exit_code;
    g_host_ended_run = true;
  }
  finish_host();
  pc::web::page::ended(code);
  return code;
}
