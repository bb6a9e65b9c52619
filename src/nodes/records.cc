#include "nodes/records.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "host/run_error.h"

namespace nodes {
namespace {

constexpr int kRecordsPerRead = 1024;

// Whether the eight bytes at `at` are all spaces; a record is mostly the
// spaces that pad its path, passed over eight at a time.
constexpr uint64_t kSpaces = 0x2020202020202020;

bool spaces8(const char* at) {
  uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  return word == kSpaces;
}

}  // namespace

long long RecordReader::path(int n, std::string& out) {
  std::string_view view;
  long long rc = path(n, view);
  if (rc == 0) out.assign(view);
  return rc;
}

long long RecordReader::path(int n, std::string_view& out) {
  if (first_ == 0 || n < first_ || n >= first_ + kRecordsPerRead) {
    int records = std::min(kRecordsPerRead, count_ - n + 1);
    // The block's memory serves every read; only what a short read left
    // unfilled is zeroed.
    block_.resize(size_t(records) * kRecordSize);
    long long got = fs_.pread(fd_, block_.data(), block_.size(), (long long)(n - 1) * kRecordSize);
    if (got < 0) {
      first_ = 0;
      return got;
    }
    std::fill(block_.begin() + std::min<long long>(got, (long long)block_.size()), block_.end(), '\0');
    first_ = n;
  }
  out = trimmed_path(std::string_view(block_).substr(size_t(n - first_) * kRecordSize, kRecordSize));
  return 0;
}

int open_for_reading(host::FileSystem& fs, host::OpenFile& table, dos::Folders& folders, dos::Trouble& trouble) {
  std::string path;
  return dos::open_existing_dos_file(fs, dos::parse_dos_path(kSetupFileName), table, folders, path, dos::Access::kRead,
                                     &trouble);
}

long long records_in(long long size) { return size / kRecordSize; }

std::string too_many_records(long long size) {
  long long records = records_in(size);
  if (records <= kMostRecords) return "";
  return std::to_string(records) + " records (" + std::to_string(size) + " bytes), more than the " +
         std::to_string(kMostRecords) + " a setup file may hold";
}

int take_setup_file(host::FileSystem& fs, const host::OpenFile& table, const host::FileInfo& info,
                    dos::Trouble& trouble, std::string& acting_as) {
  // A folder opens for reading, though not as a setup file.
  if (int error = dos::check_entry(info, trouble, table.path)) return error;
  if (info.size == 0) return host::kFileNotFound;
  if (std::string too_many = too_many_records(info.size); !too_many.empty()) {
    trouble = {table.path, 0, too_many};
    return host::kPathFileAccessError;
  }
  return dos::act_as_records_owner(fs, table, info, trouble, acting_as);
}

std::string make_record(std::string_view text) {
  std::string record(text.substr(0, kRecordSize));
  record.resize(kRecordSize, ' ');
  return record;
}

std::string_view trimmed_path(std::string_view record) {
  const char* data = record.data();
  size_t end = record.size();
  while (end >= 8 && spaces8(data + end - 8)) end -= 8;
  if (end >= 8) {
    // The last byte that is no space, among the eight before `end`: the
    // highest byte of the word that differs from a space.
    uint64_t word = 0;
    std::memcpy(&word, data + end - 8, sizeof word);
    word ^= kSpaces;
    if constexpr (std::endian::native == std::endian::little)
      end -= size_t(std::countl_zero(word)) / 8;
    else
      end -= size_t(std::countr_zero(word)) / 8;
  }
  while (end > 0 && data[end - 1] == ' ') --end;
  size_t first = 0;
  while (first < end && data[first] == ' ') ++first;
  return record.substr(first, end - first);
}

std::string record_path(std::string_view record) { return std::string(trimmed_path(record)); }

std::string record_listing(std::string_view record) {
  size_t last = record.find_last_not_of(' ');
  return last == std::string_view::npos ? "" : std::string(record.substr(0, last + 1));
}

}  // namespace nodes
