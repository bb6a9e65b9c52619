// The host errors the README names in its table of run errors become those
// run errors: the table and the program cannot drift apart.
#include "host/errno_map.h"

#include <errno.h>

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

TEST(RunErrorFor, TheReadmesTableOfRunErrors) {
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
      EXPECT_EQ(run_error_for(known->second, FileOp::kOpen), run_error) << errno_name;
      ++checked;
    }
  }
  EXPECT_GT(checked, 15) << "the README's table was not read";
}

// What the table cannot say: a few errors mean another run error for one
// operation, and the table names no errno for memory.
TEST(RunErrorFor, ByTheOperation) {
  EXPECT_EQ(run_error_for(ENOMEM, FileOp::kOpen), kOutOfMemory);
  EXPECT_EQ(run_error_for(ENOENT, FileOp::kCreate), kPathNotFound);       // missing files are created
  EXPECT_EQ(run_error_for(ENOENT, FileOp::kRemove), kFileNotFound);       // the file to delete is gone
  EXPECT_EQ(run_error_for(EBADF, FileOp::kWrite), kPathFileAccessError);  // a write the open mode does not allow
  EXPECT_EQ(run_error_for(EBADF, FileOp::kClose), kBadFileNameOrNumber);
  EXPECT_EQ(run_error_for(EPIPE, FileOp::kWrite), kPathFileAccessError);  // any other host error
}

}  // namespace
}  // namespace host
