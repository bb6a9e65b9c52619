// The stamp run over an arbitrary setup file and arbitrary logs, in a
// scratch folder. The input is the setup file, then for each record in turn
// "\n--\n" and what the file it names holds before the run (a leading '~'
// stores it under the name in lower case). Separators and colons in the
// setup file become '_', so every record names a file in the folder; the
// padding, the control bytes and the device names stay.
//
// Checked: the run ends as a run does, with every descriptor it opened
// closed once and only once; the only new files are ones a record names as
// written (as the record stood when it was read); every file holds what it
// held before with whole stamps applied by the append rule, and nothing
// else; an empty setup file is deleted and ends the run with the
// missing-setup status; a run that ends normally has stamped once for every
// record.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "console/console.h"
#include "console/run.h"
#include "dos/path_resolve.h"
#include "fuzz_support.h"
#include "nodes/node_table.h"
#include "stamp/caller_log.h"
#include "stamp/stamp.h"
#include "stamp/stamp_run.h"
#include "support/in_process.h"
#include "support/logs.h"
#include "text/ascii.h"

namespace {

std::string ascii_lower(std::string text) {
  for (char& c : text) c = text::ascii_lower(c);
  return text;
}

// Record n of a setup file as a path for stamping.
std::string path_of(std::string_view table, int n) {
  return nodes::record_path(table.substr(size_t(n - 1) * nodes::kRecordSize, nodes::kRecordSize));
}

bool storable_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('\0') == std::string::npos;
}

using testing_support::stamps_between;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::Scratch scratch;
  static fuzzing::FixedClock clock;
  static const stamp::Stamp kStamp = stamp::compose_stamp(clock);
  static const std::string kStampBytes = kStamp.line + "\r\n" + kStamp.stars + "\r\n";
  static const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);

  std::vector<std::string> sections = fuzzing::split({reinterpret_cast<const char*>(data), size}, "\n--\n");
  std::string setup = sections[0];
  for (char& c : setup)
    if (c == '\\' || c == '/' || c == ':') c = '_';
  int records = int(setup.size() / nodes::kRecordSize);
  std::set<std::string> named;
  for (int n = 1; n <= records; ++n) named.insert(path_of(setup, n));

  scratch.reset();
  scratch.write(nodes::kSetupFileName, setup);
  for (int n = 1; n < int(sections.size()) && n <= records; ++n) {
    std::string name = path_of(setup, n);
    std::string_view content = sections[size_t(n)];
    if (!content.empty() && content[0] == '~') {
      name = ascii_lower(name);
      content.remove_prefix(1);
    }
    if (storable_name(name) && ascii_lower(name) != "tolvarin.set") scratch.write(name, content);
  }
  std::map<std::string, std::string> before = scratch.snapshot();

  fuzzing::ScratchFileSystem fs(scratch);
  console::Run run(fs, clock);
  fs.discard_output(null_fd);
  console::use_descriptors(run, null_fd, null_fd);
  int status = testing_support::end_status([&] { stamp::stamp_run(run); });
  FUZZ_CHECK(status >= 0, "the stamp run returned");
  FUZZ_CHECK(run.open_files.entered().empty(), "a file left among the run's open files at the end");
  fuzzing::check_all_closed(fs);
  std::map<std::string, std::string> after = scratch.snapshot();
  // A record may name the setup file itself; its stamp can then cover
  // records not read yet, which name what the run finds there.
  if (auto table = after.find(nodes::kSetupFileName); table != after.end())
    for (int n = 1; n <= records && size_t(n) * nodes::kRecordSize <= table->second.size(); ++n)
      named.insert(path_of(table->second, n));

  if (setup.empty()) {
    FUZZ_CHECK(status == stamp::kMissingSetupStatus, "an empty setup file not reported");
    FUZZ_CHECK(after.empty(), "an empty setup file not deleted");
    return 0;
  }
  int total = 0;
  for (const auto& [name, bytes] : after) {
    auto old = before.find(name);
    // A new name's code page 437 characters are written in UTF-8.
    const std::string& file = name;  // a binding the lambda may take
    bool created_as_named = std::any_of(named.begin(), named.end(), [&](const std::string& record) {
      return record == file || dos::utf8_name(record) == file;
    });
    FUZZ_CHECK(old != before.end() || created_as_named, "a file no record names was created");
    int k = stamps_between(old == before.end() ? "" : old->second, bytes, kStampBytes, records);
    FUZZ_CHECK(k >= 0, "a file changed by more than whole stamps");
    total += k;
  }
  for (const auto& entry : before) FUZZ_CHECK(after.count(entry.first), "a file was deleted");
  total += fs.device_opens;
  FUZZ_CHECK(total <= records, "more stamps than records");
  if (status == 0) FUZZ_CHECK(total == records, "a normal end without a stamp for every record");
  return 0;
}
