// Setup files and caller logs as tests build and read them: records, the
// stamp of any time, and the rule by which a stamp joins a log.
#pragma once

#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

inline constexpr size_t kStampSize = 128;
// The stamp a run on the scripted clock's default moment writes.
inline const std::string kScriptedStamp =
    "03-07-94 (14:05) SYSTEM REBOOT AT 14:05:09" + std::string(20, ' ') + "\r\n" + std::string(62, '*') + "\r\n";

// A 50-byte record holding `path`; a setup file of such records.
std::string record(const std::string& path);
std::string records(const std::vector<std::string>& paths);
// `count` records PREFIX1, PREFIX2 and so on.
std::string numbered_records(int count, const std::string& prefix);

// A whole stamp of any date and time.
const std::regex& any_stamp();
// Whether a whole stamp of any time stands in `bytes` at `at`.
bool is_stamp(const std::string& bytes, size_t at);
// How many whole stamps follow `kept` in `log`; -1 when anything else is
// there (a torn stamp, a lost byte).
int stamps_after(const std::string& log, const std::string& kept);

// `log` with the stamp text `stamp` joined by the append rule: over the
// first end-of-file mark in its last 128 bytes, else at its end.
std::string stamped(const std::string& log, const std::string& stamp);
// How many stamps `stamp` turn `before` into `after`, up to `most`; -1 when
// no number does.
int stamps_between(std::string before, const std::string& after, const std::string& stamp, int most);

}  // namespace testing_support
