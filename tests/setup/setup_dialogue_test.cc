// The dialogue's steps in-process: each scripted dialogue of the kit typed
// into a run with no terminal, its transcript and the setup file it leaves
// checked without starting the program. The same table runs through the
// built program in tests/e2e as the golden transcripts.
#include "setup/setup_dialogue.h"

#include <gtest/gtest.h>

#include <string>

#include "support/dialogues.h"
#include "support/test_run.h"

namespace setup {
namespace {

using testing_support::run_until_end;
using testing_support::TempDir;
using testing_support::TestRun;
using testing_support::TranscriptCase;

TEST(SetupDialogue, EveryScriptedDialogueInProcess) {
  for (const TranscriptCase& c : testing_support::transcript_cases()) {
    SCOPED_TRACE(std::string(c.name) + ", keys " + c.keys);
    TempDir dir;
    if (c.before) dir.write_file("TOLVARIN.SET", *c.before);
    TestRun t(c.keys);
    // The input ends the dialogue as the end of a key file does.
    EXPECT_EQ(run_until_end([&] { setup_dialogue(t.run()); }), 0);
    EXPECT_EQ(t.output(), c.transcript);
    if (c.after) {
      EXPECT_EQ(dir.read_file("TOLVARIN.SET"), *c.after);
    }
    if (c.after_missing) {
      EXPECT_FALSE(dir.exists("TOLVARIN.SET"));
    }
  }
}

}  // namespace
}  // namespace setup
