// Setup files no dialogue wrote: random bytes, control characters, dot
// components, device names, and tables of a hundred thousand records. The
// run handles each record by the node-table rules, ends as a run ends, and
// touches no file but the ones its records name, each of those only by
// whole stamps.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "console/run_end.h"
#include "dos/path_resolve.h"
#include "nodes/node_table.h"
#include "stamp/stamp_run.h"
#include "support/faulty_fs.h"
#include "support/logs.h"
#include "support/test_run.h"

namespace stamp {
namespace {

using testing_support::FaultyFileSystem;
using testing_support::records;
using testing_support::run_program;
using testing_support::run_until_end;
using testing_support::stamped;
using testing_support::stamps_between;
using testing_support::TempDir;
using testing_support::TestRun;

const std::string& kStamp = testing_support::kScriptedStamp;
constexpr int kRecords = 100000;

// Every entry under a folder by its path from there: a file's bytes, or
// "<dir>" for a folder.
using Tree = std::map<std::string, std::string>;

Tree snapshot(const std::string& root) {
  Tree tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string path = std::filesystem::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      tree[path] = "<dir>";
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      tree[path].assign(std::istreambuf_iterator<char>(in), {});
    }
  }
  return tree;
}

int stamp_in_process(TestRun& t) {
  return run_until_end([&] { stamp_run(t.run()); });
}

bool is_run_error(int status) { return status > 0 && console::run_error_message(status) != "Unprintable error"; }

// A run over `setup` in a folder of the temporary one, so that a record
// reaching one level up is still seen. Every change must be a file a record
// names as written, or one that was there, changed by whole stamps only.
// Returns how many files the run changed, and its status in `status`.
int expect_only_named_files_stamped(const std::string& setup, int& status) {
  int changed = 0;
  TempDir dir;
  EXPECT_EQ(mkdir("inner", 0755), 0);
  EXPECT_EQ(chdir("inner"), 0);
  dir.write_file("inner/TOLVARIN.SET", setup);
  dir.write_file("inner/OLD.LOG", "old caller\r\n\x1a");
  Tree before = snapshot(dir.path());
  FaultyFileSystem fs;
  TestRun t("", &fs);
  status = stamp_in_process(t);
  Tree after = snapshot(dir.path());

  EXPECT_TRUE(status == 0 || is_run_error(status)) << status;
  int count = int(setup.size() / nodes::kRecordSize);
  std::set<std::string> named;
  for (int n = 0; n < count; ++n) {
    std::string_view record = std::string_view(setup).substr(size_t(n) * nodes::kRecordSize, nodes::kRecordSize);
    named.insert("inner/" + nodes::record_path(record));
    // A new name's code page 437 letters are written in UTF-8.
    named.insert("inner/" + dos::utf8_name(nodes::record_path(record)));
  }
  if (setup.empty()) {
    EXPECT_EQ(status, kMissingSetupStatus);
    before.erase("inner/TOLVARIN.SET");
  }
  for (const auto& [path, bytes] : after) {
    auto old = before.find(path);
    if (old == before.end()) {
      EXPECT_TRUE(named.count(path)) << "a file no record names: " << path;
    }
    if (old == before.end() || old->second != bytes) ++changed;
    EXPECT_GE(stamps_between(old == before.end() ? "" : old->second, bytes, kStamp, count), 0) << path;
  }
  for (const auto& entry : before) EXPECT_TRUE(after.count(entry.first)) << "deleted: " << entry.first;
  // Nothing reached past the temporary folder.
  for (const std::string& path : fs.paths()) {
    bool device = path == "/dev/null" || path == "/dev/tty";
    EXPECT_TRUE(device || (path[0] != '/' && path.find("../..") == std::string::npos)) << path;
  }
  EXPECT_EQ(fs.open_count(), 0);
  return changed;
}

TEST(HostileSetup, RandomBytes) {
  std::mt19937 random(1994);
  for (size_t size : {0, 1, 49, 50, 149, 1000, 5000}) {
    for (int i = 0; i < 5; ++i) {
      std::string setup(size, '\0');
      for (char& c : setup) c = char(random());
      SCOPED_TRACE("size " + std::to_string(size));
      int status;
      expect_only_named_files_stamped(setup, status);
    }
  }
}

// Names made of a few letters, dots and spaces, with now and then a
// control character or one DOS forbids: some runs stamp every record, some
// stop at one, and no record has a separator.
TEST(HostileSetup, RecordsOfNameCharacters) {
  static constexpr char kUsable[] = "ABab.. _~0\x7f\x80\xe9\xff";
  static constexpr char kRefused[] = "\t\x1a\x01*?:";
  std::mt19937 random(437);
  int stamped_files = 0, finished = 0, failed = 0;
  for (int i = 0; i < 40; ++i) {
    std::string setup;
    int count = 1 + int(random() % 30);
    for (int n = 0; n < count; ++n) {
      std::string name(1 + random() % 12, ' ');
      for (char& c : name)
        c = random() % 40 ? kUsable[random() % (sizeof kUsable - 1)] : kRefused[random() % (sizeof kRefused - 1)];
      setup += nodes::make_record(std::string(random() % 3, ' ') + name);
    }
    SCOPED_TRACE(setup);
    int status;
    stamped_files += expect_only_named_files_stamped(setup, status);
    (status == 0 ? finished : failed)++;
  }
  // The mix has to give both kinds of run for the test to mean anything.
  EXPECT_GT(stamped_files, 10);
  EXPECT_GT(finished, 0);
  EXPECT_GT(failed, 0);
}

struct RecordCase {
  std::string record;
  int status;
  std::string stamped;  // the file the record names, from the temporary folder; "" for none
};

// The middle record of FIRST.LOG, it, LAST.LOG, run by the built program in
// the folder "inner" of a temporary one that also holds "inner/SUB". The
// run has no terminal, as at boot.
void expect_record_handled(const RecordCase& c) {
  SCOPED_TRACE(c.record);
  TempDir dir;
  ASSERT_EQ(mkdir("inner", 0755), 0);
  ASSERT_EQ(mkdir("inner/SUB", 0755), 0);
  dir.write_file("inner/TOLVARIN.SET", records({"FIRST.LOG", c.record, "LAST.LOG"}));
  Tree before = snapshot(dir.path());
  std::string out;
  EXPECT_EQ(run_program(dir.path() + "/inner", {}, "", out), c.status) << out;
  Tree after = snapshot(dir.path());

  std::set<std::string> stamped_paths = {"inner/FIRST.LOG"};
  if (!c.stamped.empty()) stamped_paths.insert(c.stamped);
  if (c.status == 0) stamped_paths.insert("inner/LAST.LOG");
  for (const std::string& path : stamped_paths) {
    ASSERT_TRUE(after.count(path)) << path << " not stamped";
    // The stamp carries the time of the run: its place and form count.
    const std::string& got = after[path];
    std::string old = before.count(path) ? before[path] : "";
    ASSERT_EQ(got.size(), stamped(old, kStamp).size()) << path;
    EXPECT_EQ(got.substr(0, got.size() - 128), old.substr(0, got.size() - 128)) << path;
    EXPECT_TRUE(testing_support::is_stamp(got, got.size() - 128)) << path;
    after.erase(path);
    before.erase(path);
  }
  EXPECT_EQ(after, before) << "a file no record names changed";
}

TEST(HostileSetup, ControlCharactersInRecords) {
  const RecordCase cases[] = {
      {"LOG\tTAB", 64, ""},
      {std::string("LOG\0", 4), 64, ""},
      {"\x1a", 64, ""},
      {"LOG\r\nNEXT", 64, ""},
      {"\x1b[2J", 64, ""},
      {"\tLEADING.LOG", 64, ""},  // only spaces are trimmed
      {"  PADDED.LOG  ", 0, "inner/PADDED.LOG"},
      {"DEL\x7f.LOG", 0, "inner/DEL\x7f.LOG"},
      // A new name's code page 437 characters are written in UTF-8.
      {"\x80\xe9\xff.LOG", 0, "inner/\u00c7\u0398\u00a0.LOG"},
  };
  for (const RecordCase& c : cases) expect_record_handled(c);
}

TEST(HostileSetup, DotComponentsAndDeviceNames) {
  const RecordCase cases[] = {
      {"..\\UP.LOG", 0, "UP.LOG"},
      {".\\HERE.LOG", 0, "inner/HERE.LOG"},
      {"SUB\\..\\BACK.LOG", 0, "inner/BACK.LOG"},
      {"..\\INNER\\sub\\DEEP.LOG", 0, "inner/SUB/DEEP.LOG"},
      {"NOWHERE\\..\\LOST.LOG", 76, ""},
      {"..", 75, ""},
      {".", 75, ""},
      {"SUB", 75, ""},
      {"NUL", 0, ""},
      {"nul.log", 0, ""},
      {"Nul.Txt", 0, ""},
      {"SUB\\NUL", 0, ""},
      {"CON", 68, ""},  // the console, and a run at boot has none
      {"con.log", 68, ""},
  };
  for (const RecordCase& c : cases) expect_record_handled(c);
}

TEST(HostileSetup, HundredThousandRecordsOfNul) {
  TempDir dir;
  std::string setup;
  for (int n = 0; n < kRecords; ++n) setup += nodes::make_record(n % 2 ? "NUL" : "  nul.log");
  dir.write_file("TOLVARIN.SET", setup);
  Tree before = snapshot(dir.path());
  TestRun t;
  EXPECT_EQ(stamp_in_process(t), 0);
  EXPECT_EQ(snapshot(dir.path()), before);
  std::string out = t.output();
  size_t shown = 0;
  for (size_t at = 0; (at = out.find("Printing to ", at)) != std::string::npos; ++at) ++shown;
  EXPECT_EQ(shown, size_t(kRecords));
}

TEST(HostileSetup, HundredThousandRecordsOfOneLog) {
  TempDir dir;
  std::string setup;
  for (int n = 0; n < kRecords; ++n) setup += nodes::make_record(n % 100 == 99 ? "  same.log" : "SAME.LOG");
  dir.write_file("TOLVARIN.SET", setup);
  TestRun t;
  EXPECT_EQ(stamp_in_process(t), 0);
  Tree after = snapshot(dir.path());
  EXPECT_EQ(after.size(), 2u);
  EXPECT_EQ(after["TOLVARIN.SET"], setup);
  const std::string& log = after["SAME.LOG"];
  ASSERT_EQ(log.size(), size_t(kRecords) * kStamp.size());
  for (size_t at = 0; at < log.size(); at += kStamp.size())
    ASSERT_EQ(log.compare(at, kStamp.size(), kStamp), 0) << "stamp " << at / kStamp.size();
}

}  // namespace
}  // namespace stamp
