// The POSIX host's errors the README names in its table of run errors
// become those run errors through their outcomes: the table and the program
// cannot drift apart.
#include "host/outcomes_posix.h"

#include <errno.h>

#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "host/run_error.h"

namespace host {
namespace {

// The errno names the README may use.
const std::map<std::string, int> kErrnoNames = {
    {"ENOSPC", ENOSPC},
    {"EDQUOT", EDQUOT},
    {"EFBIG", EFBIG},
    {"ENOENT", ENOENT},
    {"ENOTDIR", ENOTDIR},
    {"ELOOP", ELOOP},
    {"EROFS", EROFS},
    {"ETXTBSY", ETXTBSY},
    {"EBUSY", EBUSY},
    {"EAGAIN", EAGAIN},
    {"EACCES", EACCES},
    {"EPERM", EPERM},
    {"EISDIR", EISDIR},
    {"EIO", EIO},
    {"EMFILE", EMFILE},
    {"ENFILE", ENFILE},
    {"ENAMETOOLONG", ENAMETOOLONG},
    {"ENXIO", ENXIO},
    {"ENODEV", ENODEV},
    {"ETIMEDOUT", ETIMEDOUT},
    {"ENOMEDIUM", ENOMEDIUM},
    {"EMEDIUMTYPE", EMEDIUMTYPE},
};

TEST(ErrnoOutcomes, TheReadmesTableOfRunErrors) {
  std::ifstream in(std::string(TOLVARIN_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(in.good());
  std::stringstream text;
  text << in.rdbuf();
  std::string readme = text.str();
  size_t start = readme.find("## Run errors");
  ASSERT_NE(start, std::string::npos);
  std::istringstream table(readme.substr(start, readme.find("\n## ", start + 1) - start));
  const std::regex row(R"(^\| (\d+) \| [^|]+ \| (.*) \|$)"), name(R"(`(E[A-Z]+)`)");
  int checked = 0;
  for (std::string line; std::getline(table, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    int run_error = std::stoi(m[1]);
    std::string when = m[2];
    for (auto it = std::sregex_iterator(when.begin(), when.end(), name); it != std::sregex_iterator(); ++it) {
      std::string errno_name = (*it)[1];
      auto known = kErrnoNames.find(errno_name);
      ASSERT_NE(known, kErrnoNames.end()) << "the README names " << errno_name << ", unknown to this test";
      EXPECT_EQ(run_error_of(errno_failure(known->second), FileOp::kOpen), run_error) << errno_name;
      ++checked;
    }
  }
  EXPECT_GT(checked, 15) << "the README's table was not read";
}

// A failed result keeps the errno for the words, and an outcome given
// without one has the words of the errno it stands for.
TEST(ErrnoOutcomes, TheWordsAreTheCLibrarys) {
  for (int err : {ENOENT, EACCES, EPIPE, ESTALE, EOVERFLOW}) {
    SCOPED_TRACE(err);
    EXPECT_EQ(host_error_of(errno_failure(err)), err);
    EXPECT_EQ(reason_of(errno_failure(err)), std::strerror(err));
  }
  EXPECT_EQ(outcome_of(errno_failure(EPIPE)), Outcome::kFailed);
  EXPECT_EQ(reason_of(failure(Outcome::kNoRoom)), std::strerror(ENOSPC));
  EXPECT_EQ(reason_of(failure(Outcome::kNotFound)), std::strerror(ENOENT));
  EXPECT_EQ(reason_of(failure(Outcome::kFolderTooLarge)), kFolderTooLargeWords);
}

}  // namespace
}  // namespace host
