// The setup dialogue on arbitrary redirected input, in a scratch folder.
// The input is the setup file as it stands before the run, "\n--\n", and
// the bytes of standard input; without the separator there is no setup file
// and all of it is input.
//
// Checked: the dialogue always ends, and normally, with every descriptor it
// opened closed once and only once; the setup file only ever changes by
// whole records at their places, each one equal to what stood there before
// or a record the dialogue can write (no lower case letters, no Backspace
// or Enter in it); a partial record at the end stays unless a new record
// covers it; the table grows past 100 records never; and no other file
// appears.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

#include "console/console.h"
#include "console/run.h"
#include "fuzz_support.h"
#include "nodes/node_table.h"
#include "setup/setup_dialogue.h"
#include "support/in_process.h"

namespace {

constexpr size_t kRecord = nodes::kRecordSize;

bool writable_record(std::string_view record) {
  for (char c : record)
    if ((c >= 'a' && c <= 'z') || c == '\b' || c == '\r') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::Scratch scratch;
  static fuzzing::FixedClock clock;
  static const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);

  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find("\n--\n");
  bool had_setup = cut != std::string_view::npos;
  std::string before = had_setup ? std::string(input.substr(0, cut)) : "";
  std::string_view keys = had_setup ? input.substr(cut + 4) : input;

  scratch.reset();
  if (had_setup) scratch.write(nodes::kSetupFileName, before);

  fuzzing::ScratchFileSystem fs(scratch);
  console::Run run(fs, clock);
  int stdin_fd = testing_support::memory_file(keys);
  fs.serve_input(stdin_fd, keys);
  fs.discard_output(null_fd);
  console::use_descriptors(run, stdin_fd, null_fd);
  int status = testing_support::end_status([&] { setup::setup_dialogue(run); });
  ::close(stdin_fd);
  FUZZ_CHECK(status == 0, "the dialogue ended other than normally");
  FUZZ_CHECK(run.open_files.entered().empty(), "the table left among the run's open files");
  fuzzing::check_all_closed(fs);

  std::map<std::string, std::string> files = scratch.snapshot();
  FUZZ_CHECK(files.size() <= 1, "a file other than the setup file appeared");
  if (files.empty()) {
    FUZZ_CHECK(!had_setup, "the setup file was deleted");
    return 0;
  }
  FUZZ_CHECK(files.begin()->first == nodes::kSetupFileName, "the setup file under another name");
  const std::string& after = files.begin()->second;

  FUZZ_CHECK(after.size() >= before.size(), "the setup file shrank");
  size_t whole_before = before.size() / kRecord, whole_after = after.size() / kRecord;
  if (after.size() != before.size())
    FUZZ_CHECK(after.size() % kRecord == 0, "the setup file grew by part of a record");
  else
    FUZZ_CHECK(after.substr(whole_after * kRecord) == before.substr(whole_after * kRecord), "a partial record changed");
  FUZZ_CHECK(whole_after <= std::max<size_t>(whole_before, setup::kMaxNodes), "more than 100 records added to");
  for (size_t n = 0; n < whole_after; ++n) {
    std::string_view now = std::string_view(after).substr(n * kRecord, kRecord);
    if (n < whole_before && now == std::string_view(before).substr(n * kRecord, kRecord)) continue;
    FUZZ_CHECK(writable_record(now), "a record the dialogue cannot have written");
  }
  return 0;
}
