/*
 * Reads one answer key by key in a loop that handles Backspace and Enter first, then the length
 * limit, then the allowed set, and only then echoes and stores.
 */
#include "setup/field_input.h"

#include "console/console.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "dos/dos_path.h"
#include "text/ascii.h"

namespace setup {
namespace {

constexpr char kBackspace = 8;
constexpr char kEnter = 13;
// Left, a blank over the last character, left again.
constexpr char kEraseText[] = {char(console::kCursorLeft), ' ', char(console::kCursorLeft)};
// The array has no closing zero, so its size sets the length.
constexpr std::string_view kErase(kEraseText, sizeof kEraseText);

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = text::ascii_upper(c);
  return out;
}

}  // namespace

std::string field_input(console::Run& run, std::string_view prompt, std::string_view allowed, int max_length) {
  std::string answer;
  int count = 0;
  const std::string allowed_upper = upper(allowed);
  console::print_text(run, prompt);
  for (;;) {
    std::string key = console::wait_key_text(run);
    if (key[0] == kBackspace && key.size() == 1) {
      if (count > 0) {
        console::print_text(run, kErase);
        --count;
        answer.resize(size_t(count));  // an extended key took two characters, yet counts one
      }
      continue;
    }
    if (key[0] == kEnter && key.size() == 1) return answer;
    // Tested after Backspace and Enter, so a full field can still be corrected or finished.
    if (count == max_length) {
      console::tone(run);
      continue;
    }
    std::string echo = upper(key);
    // Both sides are upper case, so y matches YNQ; refused keys make no tone.
    if (allowed != "*" && allowed_upper.find(echo) == std::string::npos) continue;
    console::print_text(run, echo);
    answer += echo;
    ++count;
  }
}

}  // namespace setup
