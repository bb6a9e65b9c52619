/*
 * Builds setup records and checks how stamps join a log. Records are plain padding. A whole stamp
 * is 62 + 2 + 62 + 2 = 128 bytes, kStampSize, so stamps_after can step through a log in fixed
 * strides.
 */
#include "support/logs.h"

namespace testing_support {

// The padding length is unsigned, so the path must fit in 50 bytes; one of 47 gets 3 blanks.
std::string record(const std::string& path) { return path + std::string(50 - path.size(), ' '); }

std::string records(const std::vector<std::string>& paths) {
  std::string bytes;
  for (const std::string& p : paths) bytes += record(p);
  return bytes;
}

std::string numbered_records(int count, const std::string& prefix) {
  std::string bytes;
  for (int n = 1; n <= count; ++n) bytes += record(prefix + std::to_string(n));
  return bytes;
}

const std::regex& any_stamp() {
  static const std::regex stamp(R"(\d\d-\d\d-\d\d \(\d\d:\d\d\) SYSTEM REBOOT AT \d\d:\d\d:\d\d {20}\r\n\*{62}\r\n)");
  return stamp;
}

bool is_stamp(const std::string& bytes, size_t at) {
  // The length test comes first: substr would throw for a start beyond the end.
  return at + kStampSize <= bytes.size() && std::regex_match(bytes.substr(at, kStampSize), any_stamp());
}

int stamps_after(const std::string& log, const std::string& kept) {
  if (log.compare(0, kept.size(), kept) != 0) return -1;
  int stamps = 0;
  // A torn last stamp fails is_stamp, so leftover bytes give -1.
  for (size_t at = kept.size(); at < log.size(); at += kStampSize, ++stamps)
    if (!is_stamp(log, at)) return -1;
  return stamps;
}

std::string stamped(const std::string& log, const std::string& stamp) {
  // With 300 bytes the search starts at 172; a mark at 100 stays.
  size_t tail = log.size() < kStampSize ? 0 : log.size() - kStampSize;
  size_t mark = log.find('\x1a', tail);
  std::string out = log.substr(0, mark == std::string::npos ? log.size() : mark) + stamp;
  // A stamp shorter than what it covers leaves the old bytes beyond it.
  if (out.size() < log.size()) out += log.substr(out.size());
  return out;
}

int stamps_between(std::string before, const std::string& after, const std::string& stamp, int most) {
  for (int k = 0; k <= most; ++k) {
    if (before == after) return k;
    before = stamped(before, stamp);
  }
  return -1;
}

}  // namespace testing_support
