/*
 * Lists every art file with the function that builds its bytes, and writes a list of them into a
 * directory. generate starts all makers at once as asynchronous tasks. It then waits on each
 * future in list order and writes each result through write_file_atomic.
 */
#include "art/generate.h"

#include <filesystem>
#include <future>
#include <stdexcept>

#include "art/makers.h"

namespace art {

const std::vector<Output>& art_outputs() {
  // A function-local static, built once on the first call; the language makes that initialisation
  // thread-safe.
  static const std::vector<Output> outputs = {
      {"title.pcx", make_title},
      {"hiscore.pcx", make_hiscore},
      {"defeat.pcx", make_defeat},
      {"victory.pcx", make_victory},
      {"bgr.pcx", make_ground},
      {"blood.pcx", make_blood},
      {"hero.pal", make_hero_pal},
      {"morvek.pal", make_morvek_pal},
      {"man0.frm", [] { return make_man(0).bytes(); }},
      {"axe0.frm", [] { return make_man(1).bytes(); }},
      {"axe1.frm", [] { return make_man(2).bytes(); }},
      {"axe2.frm", [] { return make_man(3).bytes(); }},
      {"mdeath.frm", [] { return make_morvek_deaths().bytes(); }},
      {"morvek0.frm", [] { return make_morvek_walk(0).bytes(); }},
      {"morvek1.frm", [] { return make_morvek_walk(1).bytes(); }},
      {"morvek2.frm", [] { return make_morvek_walk(2).bytes(); }},
      {"death.frm", [] { return make_man_death().bytes(); }},
      {"chunks.frm", [] { return make_chunks().bytes(); }},
      {"text.frm", make_font},
  };
  return outputs;
}

void generate(const std::string& dir, const std::vector<Output>& outputs) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(dir, ec);
  // The is_directory check also rejects a path that exists but is not a directory.
  if (ec || !fs::is_directory(dir))
    throw std::runtime_error("cannot make output directory " + dir + ": " +
                             (ec ? ec.message() : std::string("not a directory")));
  // The makers are independent; run them side by side, write in order.
  std::vector<std::future<Bytes>> made;
  for (const Output& o : outputs) made.push_back(std::async(std::launch::async, o.make));
  // get() rethrows a maker's exception. Files already written stay in place, and the remaining
  // futures wait for their tasks as they are destroyed.
  for (size_t i = 0; i < outputs.size(); ++i) write_file_atomic((fs::path(dir) / outputs[i].name).string(), made[i].get());
}

}  // namespace art
