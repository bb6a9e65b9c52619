// The dry run predicts the stamp run on Windows too: in each situation
// every host shares, `--check` and then the stamp run of tolvarin.exe on
// the same tree end with the same run error at the same record.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "launch_windows.h"
#include "support/check_situations.h"
#include "support/logs.h"

namespace {

using testing_support::CheckSituation;
using testing_support::Hosts;
using windows_testing::HeldFile;
using windows_testing::Ran;
using windows_testing::run_tolvarin;
using windows_testing::ScratchFolder;

TEST(CheckPredictsRun, TheSameRunErrorAtTheSameRecord) {
  int compared = 0;
  for (const CheckSituation& s : testing_support::check_situations()) {
    if (s.hosts != Hosts::kEvery) {
      std::cout << "not on Windows: " << s.name << ": " << s.not_on_windows << "\n";
      continue;
    }
    SCOPED_TRACE(s.name);
    ScratchFolder tree;
    std::filesystem::create_directories(tree.path() / "c");
    tree.write("TOLVARIN.SET", testing_support::records({"GOOD.LOG", s.record}));
    for (const testing_support::FileBytes& file : s.files) tree.write(file.name, file.bytes);
    for (const char* folder : s.folders) std::filesystem::create_directories(tree.path() / folder);
    // Another program holds the file open, letting nobody else write it.
    std::optional<HeldFile> held;
    if (s.held) {
      held.emplace(tree.path() / s.held, 0);
      ASSERT_TRUE(held->held());
    }
    const std::string drives = "C=" + (tree.path() / "c").string();
    Ran check = run_tolvarin(tree.path(), {"--check"}, "", drives);
    Ran stamp = run_tolvarin(tree.path(), {}, "", drives);
    held.reset();
    EXPECT_EQ(check.status, stamp.status) << check.out << "\n--\n" << stamp.out;
    EXPECT_EQ(testing_support::first_failing_line(check.out), testing_support::failing_node(stamp.out))
        << check.out << "\n--\n"
        << stamp.out;
    if (!s.check_says.empty()) {
      EXPECT_NE(check.out.find(s.check_says), std::string::npos) << check.out;
    }
    ++compared;
  }
  EXPECT_GE(compared, 14);
}

}  // namespace
