#include "stamp/stamp_run.h"

#include <algorithm>

#include "console/console.h"
#include "console/run_end.h"
#include "nodes/node_table.h"
#include "stamp/caller_log.h"

namespace stamp {

using console::print_line;

// Records read from the table at a time: one read serves many nodes, and
// the memory stays small however long the table is.
constexpr int kRecordsPerRead = 1024;

void stamp_run(console::Run& run) {
  // The setup file is opened once. A missing one is not made only to be
  // deleted again; an empty one goes, as nothing can be stamped from it.
  bool found = nodes::open_existing(run);
  if (!found || nodes::is_empty(run)) {
    print_line(run, "Sorry, cannot find setup file.  Please re-run program with the '/SET' option.");
    if (found) nodes::remove(run);
    // Without a setup file nothing was stamped: that is no success.
    console::end_program(run, kMissingSetupStatus);
  }
  // The clock is read here, where a stamp is certain to be written.
  const Stamp stamp = compose_stamp(run.clock);
  int count = nodes::count(run);
  // Logs often share their folders: each is asked once per run.
  host::Folders folders;
  std::string records;
  for (int n = 1; n <= count; ++n) {
    int in_block = (n - 1) % kRecordsPerRead;
    if (in_block == 0) records = nodes::read_many(run, n, std::min(kRecordsPerRead, count - n + 1));
    std::string_view record = std::string_view(records).substr(size_t(in_block) * nodes::kRecordSize);
    std::string path = nodes::record_path(record.substr(0, nodes::kRecordSize));
    run.doing = {n, path, "", ""};
    open_log(run, path, folders);
    print_line(run, "Printing to " + path + "...");
    write_log(run, stamp.line + "\r\n");
    print_line(run, stamp.line);
    write_log(run, stamp.stars + "\r\n");
    print_line(run, stamp.stars);
    close_log(run);
    console::clear_screen(run);
  }
  run.doing = {};
  console::end_program(run);
}

}  // namespace stamp
