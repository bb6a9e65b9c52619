/*
 * Turns terminfo strings into the bytes to send and remembers each result by place or by count.
 * Expansion walks its string with one index, `at_`, which the helpers advance too: each operation
 * leaves it on its own last character, and the loop in `run` steps past that. TerminalMoves
 * expands a move when it is first asked for and answers from its tables afterwards. Those tables
 * are mutable, so even the const lookups write, and threads sharing an object need a lock.
 */
#include "host/terminal_moves.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <utility>

namespace host {
namespace {

// terminfo's stack machine over one string, with the library's rules where
// the language leaves room: an empty stack pops 0, a division by zero gives
// 0, a character 0 is written as 80h (a 0 would end a C string).
class Expansion {
 public:
  Expansion(std::string_view cap, int p1, int p2) : cap_(cap) {
    params_[0] = p1;
    params_[1] = p2;
  }

  std::string run() {
    for (; at_ < cap_.size(); ++at_) {
      if (cap_[at_] != '%') {
        out_ += cap_[at_];
        continue;
      }
      ++at_;
      std::string format = printf_format();
      // A string that breaks off inside an operation keeps what was written before it.
      if (at_ >= cap_.size()) break;
      operation(cap_[at_], format);
    }
    // Delays go last, so one whose number is itself a parameter, "$<%p1%d>", is already "$<5>"
    // here and is removed too.
    return without_delays(out_);
  }

 private:
  static constexpr size_t kStackSize = 20;  // the library's

  void push(long long value) {
    // Values past the stack's size are dropped; the rest are narrowed to int.
    if (depth_ < kStackSize) stack_[depth_++] = int(value);
  }
  long long pop() { return depth_ > 0 ? stack_[--depth_] : 0; }
  char next() { return ++at_ < cap_.size() ? cap_[at_] : '\0'; }

  // The printf flags, width and precision of a number's format
  // ("%:-3d"), read up to its conversion; "%" alone before anything else.
  std::string printf_format() {
    std::string format = "%";
    // Only after a colon is '-' a flag: "%:-3d" gives "%-3" and stops at 'd', while the '-' of
    // "%p1%p2%-" must reach `operation` as a subtraction.
    bool minus_is_flag = false;
    for (; at_ < cap_.size(); ++at_) {
      char c = cap_[at_];
      if (c == ':') {
        minus_is_flag = true;
      } else if (c == '#' || c == ' ' || c == '.' || std::isdigit(static_cast<unsigned char>(c)) ||
                 (c == '-' && minus_is_flag)) {
        format += c;
      } else {
        break;
      }
    }
    return format;
  }

  void number(const std::string& format, char conversion, long long value) {
    char text[64];
    if (format.size() == 1 && conversion == 'd') {
      // Plain "%d", in nearly every move: without the printf machinery.
      char* end = std::to_chars(text, text + sizeof text, int(value)).ptr;
      out_.append(text, end);
      return;
    }
    std::string spec = format + conversion;
    int n = std::snprintf(text, sizeof text, spec.c_str(), int(value));
    // snprintf returns the length it wanted, not what fitted: "%100d" gives 100, but only 63
    // characters are in the buffer.
    if (n > 0) out_.append(text, std::min(size_t(n), sizeof text - 1));
  }

  // Past the then-part of a condition that does not hold, to its %e or %;
  // (`to_else`), or past an else-part to its %;, nested conditions skipped.
  void skip_branch(bool to_else) {
    // In "%?%p1%tA%eB%;" a `p1` of 0 skips from %t to %e and writes B; a `p1` of 1 writes A, and
    // then %e skips to %;.
    int level = 0;
    while (++at_ < cap_.size()) {
      if (cap_[at_] != '%') continue;
      // Stepping over the character after '%' keeps the second one of "%%" from being taken for a
      // new operation.
      if (++at_ >= cap_.size()) return;
      char c = cap_[at_];
      if (c == '?') {
        ++level;
      } else if (c == ';') {
        if (level == 0) return;
        --level;
      } else if (c == 'e' && to_else && level == 0) {
        return;
      }
    }
  }

  static bool is_binary(char op) { return std::string_view("+-*/m&|^=<>AO").find(op) != std::string_view::npos; }

  void binary(char op) {
    // The right operand was pushed last and comes off first: 7 then 2 under '-' gives 5. Both were
    // stored as int, so long long holds every result.
    long long y = pop(), x = pop();
    switch (op) {
      case '+': push(x + y); break;
      case '-': push(x - y); break;
      case '*': push(x * y); break;
      case '/': push(y ? x / y : 0); break;
      case 'm': push(y ? x % y : 0); break;
      case '&': push(x & y); break;
      case '|': push(x | y); break;
      case '^': push(x ^ y); break;
      case '=': push(x == y); break;
      case '<': push(x < y); break;
      case '>': push(x > y); break;
      case 'A': push(x && y); break;
      case 'O': push(x || y); break;
      default: break;
    }
  }

  void operation(char op, const std::string& format) {
    switch (op) {
      case '%': out_ += '%'; break;
      case 'd':
      case 'o':
      case 'x':
      case 'X': number(format, op, pop()); break;
      case 's': number(format, 'd', pop()); break;  // only numbers are given here
      case 'c': {
        long long c = pop();
        out_ += c == 0 ? '\x80' : char(c);
        break;
      }
      case 'p': {
        // "%p1" gives index 0. Parameters 3 to 9 are never set and push 0, as does a character
        // that is no digit from 1 to 9.
        int i = next() - '1';
        push(i >= 0 && i < int(sizeof params_ / sizeof params_[0]) ? params_[i] : 0);
        break;
      }
      case 'P':
      case 'g': variable(op == 'P', next()); break;
      case '\'':
        push(static_cast<unsigned char>(next()));
        next();  // the closing quote
        break;
      case '{': {
        // At the string's end `next` gives '\0', which is no digit, so `cap_[at_]` is read only
        // within bounds. "%{12}" builds 1, then 1 * 10 + 2 = 12.
        long long value = 0;
        while (std::isdigit(static_cast<unsigned char>(next()))) value = value * 10 + (cap_[at_] - '0');
        push(value);  // at the closing brace
        break;
      }
      case 'l': push(0); break;
      case '!': push(!pop()); break;
      case '~': push(~pop()); break;
      case 'i':
        // Changes the parameters themselves, so it counts for every later %p: 4 and 9 through
        // "[%i%p1%d;%p2%dH" come out as "[5;10H".
        ++params_[0];
        ++params_[1];
        break;
      case 't':
        if (!pop()) skip_branch(true);
        break;
      case 'e': skip_branch(false); break;
      case '?':
      case ';': break;
      default:
        if (is_binary(op)) binary(op);
        break;
    }
  }

  // Both sets of variables start at 0 in each Expansion, so nothing set in one string is seen by
  // the next. Reading a name that is no letter pushes 0.
  void variable(bool set, char name) {
    int* slot = nullptr;
    if (name >= 'a' && name <= 'z') slot = &dynamic_[name - 'a'];
    if (name >= 'A' && name <= 'Z') slot = &static_[name - 'A'];
    if (set && slot) *slot = int(pop());
    if (!set) push(slot ? *slot : 0);
  }

  std::string_view cap_;
  size_t at_ = 0;
  std::string out_;
  int params_[9] = {};
  int stack_[kStackSize] = {};
  size_t depth_ = 0;
  int dynamic_[26] = {};
  int static_[26] = {};
};

}  // namespace

std::string without_delays(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '<') {
      // "a$<5>b" becomes "ab"; a "$<" that is never closed stays as ordinary text.
      size_t end = text.find('>', i);
      if (end != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string expand_parameters(std::string_view cap, int p1, int p2) { return Expansion(cap, p1, p2).run(); }

TerminalMoves::TerminalMoves(std::string address, std::string home, std::array<std::string, 4> steps)
    : address_(std::move(address)), home_(std::move(home)), steps_(std::move(steps)) {}

const std::string& TerminalMoves::to(int row, int col) const {
  // Needs a row from 1 to 25 and a column from 1 to 80. Row 2, column 3 is bit 1 * 80 + 2 = 82.
  size_t at = size_t(row - 1) * kDrawnCols + size_t(col - 1);
  std::vector<std::string>& cells = to_[size_t(row - 1)];
  if (!to_known_[at]) {
    // Sized once and never again, so references handed out earlier stay good while the object
    // lives unassigned.
    if (cells.empty()) cells.resize(kDrawnCols);
    std::string& move = cells[size_t(col - 1)];
    move = expand_parameters(address_, row - 1, col - 1);
    // The top left has a shorter way there on most terminals.
    if (row == 1 && col == 1 && !home_.empty() && home_.size() < move.size()) move = home_;
    to_known_[at] = true;
  }
  return cells[size_t(col - 1)];
}

const std::string& TerminalMoves::by(Direction direction, int n) const {
  size_t d = size_t(direction);
  // One slot more than the columns lets `n` index directly: kRight (2) by 5 is bit 2 * 81 + 5 =
  // 167.
  size_t at = d * (kDrawnCols + 1) + size_t(n);
  std::vector<std::string>& counts = by_[d];
  if (!by_known_[at]) {
    if (counts.empty()) counts.resize(kDrawnCols + 1);
    if (!steps_[d].empty()) counts[size_t(n)] = expand_parameters(steps_[d], n);
    // Also marked when the terminal lacks the step: the empty string is then the remembered
    // answer.
    by_known_[at] = true;
  }
  return counts[size_t(n)];
}

}  // namespace host
