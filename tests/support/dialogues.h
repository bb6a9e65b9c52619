// The scripted dialogues: the setup file a dialogue starts from, the keys
// typed, the exact transcript on redirected standard output (with the line
// ends the fit rule inserts; the locates act on the screen only), and the
// setup file it leaves. Run in-process by the dialogue's own tests and
// through the built program by the end-to-end ones.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct TranscriptCase {
  const char* name;
  std::optional<std::string> before;  // nullopt: no setup file
  std::string keys;
  std::string transcript;
  std::optional<std::string> after;  // nullopt: not looked at
  bool after_missing = false;        // the setup file must not be there
};

std::vector<TranscriptCase> transcript_cases();

}  // namespace testing_support
