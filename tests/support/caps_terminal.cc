#include "support/caps_terminal.h"

#include <stdlib.h>

#include <algorithm>
#include <sstream>

namespace testing_support {
namespace {

// The length of the UTF-8 character that starts with `lead`.
size_t utf8_length(unsigned char lead) {
  if (lead >= 0xf0) return 4;
  if (lead >= 0xe0) return 3;
  if (lead >= 0xc0) return 2;
  return 1;
}

}  // namespace

CapsTerminal::CapsTerminal(const host::TerminalCaps& caps, int rows, int cols, std::string_view fill)
    : wraps_at_once_(caps.last_cell_scrolls),
      rows_(rows),
      cols_(cols),
      cells_(size_t(rows), std::vector<std::string>(size_t(cols), std::string(fill))),
      row_(rows) {
  auto table = std::make_shared<Sequences>();
  // The longer strings first: where two name the same bytes, the first
  // one learned stays.
  table->learn(caps.clear, {Op::kClear});
  table->learn(caps.erase_line, {Op::kEraseLine});
  table->learn(caps.erase_below, {Op::kEraseBelow});
  if (caps.moves.addressable())
    for (int r = 1; r <= host::kDrawnRows; ++r)
      for (int c = 1; c <= host::kDrawnCols; ++c) table->learn(caps.moves.to(r, c), {Op::kMoveTo, r, c});
  for (int n = 1; n <= host::kDrawnCols; ++n) {
    table->learn(caps.moves.by(host::Direction::kRight, n), {Op::kRight, n});
    table->learn(caps.moves.by(host::Direction::kLeft, n), {Op::kLeft, n});
  }
  for (int n = 1; n <= host::kDrawnRows; ++n) {
    table->learn(caps.moves.by(host::Direction::kUp, n), {Op::kUp, n});
    table->learn(caps.moves.by(host::Direction::kDown, n), {Op::kDown, n});
  }
  table->learn(caps.line_start, {Op::kLineStart});
  table->learn(caps.left, {Op::kLeft, 1});
  table->learn(caps.show + caps.underline, {Op::kShow});
  table->learn(caps.show, {Op::kShow});
  table->learn(caps.hide, {Op::kHide});
  sequences_ = std::move(table);
}

void CapsTerminal::Sequences::learn(const std::string& text, Action action) {
  if (text.empty()) return;
  actions.emplace(text, action);
  longest = std::max(longest, text.size());
}

void CapsTerminal::feed(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x20 || c == 0x7f) {
      bool found = false;
      for (size_t n = std::min(sequences_->longest, bytes.size() - i); n >= 1 && !found; --n) {
        auto it = sequences_->actions.find(std::string(bytes.substr(i, n)));
        if (it == sequences_->actions.end()) continue;
        apply(it->second);
        i += n;
        found = true;
      }
      if (found) continue;
      if (c == '\r') {
        apply({Op::kLineStart});
      } else if (c == '\n') {
        line_feed();
      } else if (c != '\a') {
        unknown_ += "[" + std::string(bytes.substr(i, 8)) + "] after [" +
                    std::string(bytes.substr(i >= 16 ? i - 16 : 0, std::min<size_t>(i, 16))) + "]\n";
      }
      ++i;
      continue;
    }
    size_t n = std::min(utf8_length(c), bytes.size() - i);
    glyph(std::string(bytes.substr(i, n)));
    i += n;
  }
}

void CapsTerminal::apply(const Action& action) {
  wrap_pending_ = false;
  switch (action.op) {
    case Op::kClear:
      for (auto& r : cells_) std::fill(r.begin(), r.end(), " ");
      row_ = col_ = 1;
      break;
    case Op::kEraseLine:
      for (int c = col_; c <= cols_; ++c) cell(row_, c) = " ";
      break;
    case Op::kEraseBelow:
      for (int r = row_; r <= rows_; ++r)
        for (int c = r == row_ ? col_ : 1; c <= cols_; ++c) cell(r, c) = " ";
      break;
    case Op::kMoveTo:
      row_ = std::min(action.a, rows_);
      col_ = std::min(action.b, cols_);
      break;
    case Op::kUp: row_ = std::max(1, row_ - action.a); break;
    case Op::kDown: row_ = std::min(rows_, row_ + action.a); break;
    case Op::kRight: col_ = std::min(cols_, col_ + action.a); break;
    case Op::kLeft: col_ = std::max(1, col_ - action.a); break;
    case Op::kLineStart: col_ = 1; break;
    case Op::kShow: visible_ = true; break;
    case Op::kHide: visible_ = false; break;
  }
}

void CapsTerminal::line_feed() {
  wrap_pending_ = false;
  if (row_ < rows_) {
    ++row_;
    return;
  }
  cells_.erase(cells_.begin());
  cells_.emplace_back(size_t(cols_), " ");
  ++scrolled_;
}

void CapsTerminal::glyph(std::string text) {
  if (wrap_pending_) {
    col_ = 1;
    line_feed();
  }
  cell(row_, col_) = std::move(text);
  if (col_ < cols_) {
    ++col_;
  } else if (wraps_at_once_) {
    col_ = 1;
    line_feed();
  } else {
    wrap_pending_ = true;
  }
}

std::string CapsTerminal::row(int r) const {
  std::string text;
  for (const std::string& c : cells_[size_t(r - 1)]) text += c;
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string CapsTerminal::describe() const {
  std::ostringstream out;
  out << "cursor at row " << row_ << ", column " << col_ << (visible_ ? " (visible)" : " (hidden)") << "\n";
  for (int r = 1; r <= rows_; ++r) out << (r < 10 ? " " : "") << r << "|" << row(r) << "\n";
  return out.str();
}

host::TerminalCaps caps_of_type(const std::string& term) {
  const char* was = getenv("TERM");
  std::string saved = was ? was : "";
  setenv("TERM", term.c_str(), 1);
  host::TerminalCaps caps = host::read_terminal_caps(-1);
  if (was)
    setenv("TERM", saved.c_str(), 1);
  else
    unsetenv("TERM");
  return caps;
}

}  // namespace testing_support
