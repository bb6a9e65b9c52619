// The /SET dialogue: a single-node system gets its one caller-log path in
// record 1; a multi-node system gets a menu to add, edit and list records.
// It ends the program itself.
#pragma once

#include "console/run.h"

namespace setup {

inline constexpr int kMaxNodes = 100;

[[noreturn]] void setup_dialogue(console::Run& run);

}  // namespace setup
