// Printed text on redirected standard output: a line known to hold no line
// end goes out as any printed line does.
#include <string>

#include <gtest/gtest.h>

#include "console/console.h"
#include "support/test_run.h"

namespace console {
namespace {

using testing_support::TestRun;

// What standard output gets for text printed from column `before` + 1 on,
// then `line`, then a mark that shows where the line left the column.
std::string printed(size_t before, const std::string& line, bool without_breaks) {
  TestRun t;
  print_text(t.run(), std::string(before, '-'));
  if (without_breaks)
    print_line_without_breaks(t.run(), line);
  else
    print_line(t.run(), line);
  print_text(t.run(), "|");
  flush_output(t.run());
  return t.output();
}

// Every column it may start in, and lines that fit, fill the row, or wrap.
TEST(PrintLineWithoutBreaks, GoesOutAsPrintLine) {
  for (size_t before : {0, 1, 20, 62, 79, 80, 81, 159, 160}) {
    for (size_t length : {0, 1, 18, 62, 79, 80, 81, 160, 200}) {
      std::string line;
      for (size_t i = 0; i < length; ++i) line += char('A' + i % 26);
      EXPECT_EQ(printed(before, line, true), printed(before, line, false))
          << before << " columns before, a line of " << length;
    }
  }
}

// Past the buffer's size the lines reach standard output whole, in order.
TEST(PrintLineWithoutBreaks, ManyLinesPassTheBuffer) {
  TestRun with, without;
  for (int n = 0; n < 300; ++n) {
    std::string line = "Printing to LOG" + std::to_string(n) + ".TXT...";
    print_line(with.run(), line);
    print_line_without_breaks(without.run(), line);
  }
  flush_output(with.run());
  flush_output(without.run());
  EXPECT_GT(without.output().size(), 4096u);
  EXPECT_EQ(without.output(), with.output());
}

}  // namespace
}  // namespace console
