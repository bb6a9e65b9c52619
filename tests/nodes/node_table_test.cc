/*
 * Exercises a file of fixed 50-byte records through opening, counting, reading, writing and
 * removal, then compares the bytes left on disk. Records are numbered from 1, so record n starts
 * at byte (n - 1) * 50. A refused call ends the run, and run_until_end hands back the code it
 * ended with. The last tests need no open table: they check how padding is trimmed from a record
 * and how a reader handles a table shorter than its count.
 */
#include "nodes/node_table.h"

#include <gtest/gtest.h>

#include "support/test_run.h"

namespace nodes {
namespace {

using testing_support::run_until_end;
using testing_support::TempDir;
using testing_support::TestRun;

class NodeTable : public ::testing::Test {
 protected:
  TempDir dir;
  TestRun t;
  // Members are built in declaration order: run refers into t and table is built from run, so this
  // order must stay.
  console::Run& run = t.run();
  Table table{run};
};

TEST_F(NodeTable, WriteThenCountAtOnce) {
  open(run, table);
  EXPECT_EQ(count(run, table), 0);
  write(run, table, 1, "C:\\BBS\\NODE1.LOG");
  // The count is taken before any close, so a written record has to be visible to it at once.
  EXPECT_EQ(count(run, table), 1);
  write(run, table, 2, "B");
  EXPECT_EQ(count(run, table), 2);
  close(run, table);
  EXPECT_EQ(dir.read_file("TOLVARIN.SET"), make_record("C:\\BBS\\NODE1.LOG") + make_record("B"));
}

TEST_F(NodeTable, RecordsArePaddedOrCut) {
  EXPECT_EQ(make_record(""), std::string(50, ' '));
  EXPECT_EQ(make_record("AB"), "AB" + std::string(48, ' '));
  EXPECT_EQ(make_record(std::string(50, 'X')), std::string(50, 'X'));
  EXPECT_EQ(make_record(std::string(50, 'X') + "LOST"), std::string(50, 'X'));
}

TEST_F(NodeTable, PartialRecordIsNeverRead) {
  // 149 bytes hold two whole records; the 49 left over are not counted.
  dir.write_file("TOLVARIN.SET", std::string(50, 'a') + std::string(50, 'b') + std::string(49, 'c'));
  open(run, table);
  EXPECT_EQ(count(run, table), 2);
  EXPECT_EQ(read(run, table, 2), std::string(50, 'b'));
  close(run, table);
}

TEST_F(NodeTable, ReadPastTheEndGivesZeroBytes) {
  dir.write_file("TOLVARIN.SET", std::string(60, 'a'));
  open(run, table);
  // Record 2 starts at byte 50, so 10 of the 60 bytes are left for it. The rest is filled with
  // zeros, not with the spaces that pad a written record.
  EXPECT_EQ(read(run, table, 2), std::string(10, 'a') + std::string(40, '\0'));
  EXPECT_EQ(read(run, table, 7), std::string(50, '\0'));
  close(run, table);
}

TEST_F(NodeTable, RewritingARecordKeepsTheOthers) {
  dir.write_file("TOLVARIN.SET", make_record("ONE") + make_record("TWO") + make_record("THREE"));
  open(run, table);
  write(run, table, 2, "NEW");
  close(run, table);
  EXPECT_EQ(dir.read_file("TOLVARIN.SET"), make_record("ONE") + make_record("NEW") + make_record("THREE"));
}

TEST_F(NodeTable, RecordNumberBelowOneIsRefused) {
  open(run, table);
  EXPECT_EQ(run_until_end([&] { read(run, table, 0); }), 63);
  // The refused read has ended the first run, so the write gets a run and a table of its own.
  TestRun other;
  Table other_table{other.run()};
  open(other.run(), other_table);
  EXPECT_EQ(run_until_end([&] { write(other.run(), other_table, -1, "X"); }), 63);
  EXPECT_EQ(dir.read_file("TOLVARIN.SET"), "");
}

TEST_F(NodeTable, OpenExistingOfAMissingTableCreatesNothing) {
  EXPECT_FALSE(open_existing(run, table));
  EXPECT_FALSE(table.file.is_open());
  EXPECT_FALSE(dir.exists("TOLVARIN.SET"));
}

TEST_F(NodeTable, IsEmptyOnlyForATableWithNoByte) {
  dir.write_file("TOLVARIN.SET", "");
  ASSERT_TRUE(open_existing(run, table));
  EXPECT_TRUE(is_empty(run, table));
  // Removal starts from an open table, and the same table object can be opened again afterwards.
  remove(run, table);
  EXPECT_FALSE(dir.exists("TOLVARIN.SET"));
  // One byte is less than a record, yet the table is not empty: the test is on bytes, not on whole
  // records.
  dir.write_file("tolvarin.SET", "x");
  ASSERT_TRUE(open_existing(run, table));
  EXPECT_FALSE(is_empty(run, table));
  EXPECT_EQ(dir.read_file("tolvarin.SET"), "x");
}

TEST_F(NodeTable, RemoveOfAMissingFileIsFileNotFound) {
  EXPECT_EQ(run_until_end([&] { remove(run, table); }), 53);
}

TEST_F(NodeTable, OpensAnExistingFileInAnyCase) {
  dir.write_file("tolvarin.set", make_record("LOWER"));
  open(run, table);
  EXPECT_EQ(count(run, table), 1);
  write(run, table, 2, "ADDED");
  close(run, table);
  // A second file under the upper-case name would split the records between two tables.
  EXPECT_FALSE(dir.exists("TOLVARIN.SET"));
  EXPECT_EQ(dir.read_file("tolvarin.set"), make_record("LOWER") + make_record("ADDED"));
}

TEST_F(NodeTable, ReadOnlyTableServesReadsAndRefusesWrites) {
  dir.write_file("TOLVARIN.SET", make_record("ONE"));
  // What the host leaves after refusing read-write and write-only access.
  open(run, table);
  table.file.writable = false;
  EXPECT_EQ(read(run, table, 1), make_record("ONE"));
  EXPECT_EQ(run_until_end([&] { write(run, table, 1, "X"); }), 75);
  EXPECT_EQ(dir.read_file("TOLVARIN.SET"), make_record("ONE"));
}

TEST(RecordViews, TrimOnlySpaces) {
  std::string record = make_record("  C:\\LOG\t\0 ");
  EXPECT_EQ(record_path(make_record("  C:\\LOG  ")), "C:\\LOG");
  EXPECT_EQ(record_listing(make_record("  C:\\LOG  ")), "  C:\\LOG");
  // The explicit length 5 keeps the zero byte in the string. Trimming removes the padding behind
  // it and stops there, and the leading tab stays too.
  EXPECT_EQ(record_path(make_record(std::string("\tLOG\0", 5))), std::string("\tLOG\0", 5));
  EXPECT_EQ(record_path(std::string(50, ' ')), "");
  EXPECT_EQ(record_listing(std::string(50, ' ')), "");
}

// A table that holds fewer records than counted (it shrank since) reads
// as zeros past its end, also where an earlier block of records lay in
// the reader's memory.
TEST(RecordReaderTest, RecordsPastTheEndReadAsZeros) {
  TempDir dir;
  constexpr int kHeld = 1030, kCounted = 2050;
  std::string table;
  for (int n = 1; n <= kHeld; ++n) table += make_record("LOG" + std::to_string(n) + ".TXT");
  dir.write_file("TABLE", table);
  host::FileSystem& fs = host::posix_file_system();
  int fd = fs.open(dir.path() + "/TABLE", {host::Use::kRead});
  ASSERT_GE(fd, 0);
  RecordReader records(fs, fd, kCounted);
  std::string path;
  for (int n : {1, 2, 1024, 1025, kHeld}) {
    EXPECT_EQ(records.path(n, path), 0);
    EXPECT_EQ(path, "LOG" + std::to_string(n) + ".TXT");
  }
  // Records 1031 to 2050 are counted but not held. They are asked for after real ones, so stale
  // bytes would show up here. Status 0 means a short table is no error.
  for (int n : {kHeld + 1, 1100, 2048, kCounted}) {
    EXPECT_EQ(records.path(n, path), 0);
    EXPECT_EQ(path, std::string(size_t(kRecordSize), '\0')) << n;
  }
  fs.close(fd);
}

// The padding is passed over several bytes at a time: every length of path
// and of leading spaces comes out whole, inner spaces kept.
TEST(RecordViews, TrimEveryLength) {
  for (size_t lead = 0; lead <= 9; ++lead) {
    // Lead and length together stay within 50, so make_record cuts nothing; length 0 gives a
    // record of spaces only.
    for (size_t length = 0; lead + length <= size_t(kRecordSize); ++length) {
      std::string path;
      // Puts a space at indexes 3, 10, 17 and so on, but never last, where it would be trimmed as
      // padding: length 4 gives "ABCD", length 5 "ABC E".
      for (size_t i = 0; i < length; ++i) path += i % 7 == 3 && i + 1 < length ? ' ' : char('A' + i % 26);
      std::string record = make_record(std::string(lead, ' ') + path);
      EXPECT_EQ(record_path(record), path) << lead << " spaces, " << length << " bytes";
      EXPECT_EQ(trimmed_path(record), path) << lead << " spaces, " << length << " bytes";
    }
  }
}

}  // namespace
}  // namespace nodes
