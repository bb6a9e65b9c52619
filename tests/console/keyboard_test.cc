// The keyboard on a pseudo-terminal with the run's clock held by the test:
// the short wait that tells a lone Esc from the start of a sequence.
#include "console/keyboard.h"

#include <gtest/gtest.h>

#include "console/keys.h"
#include "support/pty.h"

namespace console {
namespace {

using testing_support::TerminalRun;

constexpr long long kStart = 1000;

// Types `bytes` and polls until the run holds them or has made a key of
// them; returns that key, or nothing while a sequence is pending.
std::string type_and_take(TerminalRun& t, std::string_view bytes) {
  size_t held = t.run().console.keyboard.bytes.size();
  t.pty().type(bytes);
  for (int tries = 0; tries < 1000; ++tries) {
    std::string key = poll_key(t.run());
    if (!key.empty()) return key;
    if (t.run().console.keyboard.bytes.size() >= held + bytes.size()) return "";
    host::Terminal::wait_input(t.run().console.stdin_fd, 10);
  }
  ADD_FAILURE() << "the typed bytes never arrived";
  return "";
}

TEST(Keyboard, ALoneEscIsTheKeyOnlyWhenItsWaitIsOver) {
  TerminalRun t;
  t.clock().held_ms = kStart;
  EXPECT_EQ(type_and_take(t, "\x1b"), "");
  t.clock().held_ms = kStart + kEscapeWaitMs - 1;
  EXPECT_EQ(poll_key(t.run()), "") << "Esc given before its wait was over";
  t.clock().held_ms = kStart + kEscapeWaitMs;
  EXPECT_EQ(poll_key(t.run()), "\x1b");
}

TEST(Keyboard, ASequenceFinishedWithinTheWaitIsOneKey) {
  TerminalRun t;
  t.clock().held_ms = kStart;
  EXPECT_EQ(type_and_take(t, "\x1b"), "");
  t.clock().held_ms = kStart + kEscapeWaitMs - 1;
  EXPECT_EQ(type_and_take(t, "[A"), std::string("\0H", 2)) << "not taken as Up";
  EXPECT_EQ(poll_key(t.run()), "") << "a part of the sequence left over";
}

}  // namespace
}  // namespace console
