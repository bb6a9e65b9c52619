#include "stamp/stamp_run.h"

#include "console/console.h"
#include "console/run_end.h"
#include "nodes/node_table.h"
#include "stamp/caller_log.h"

namespace stamp {

using console::print_line;

void stamp_run(console::Run& run, const Stamp& stamp) {
  if (nodes::probe_missing(run)) {
    print_line(run, "Sorry, cannot find setup file.  Please re-run program with the '/SET' option.");
    nodes::remove(run);
    // Without a setup file nothing was stamped: that is no success.
    console::end_program(run, kMissingSetupStatus);
  }
  nodes::open(run);
  int count = nodes::count(run);
  // Logs often share their directories: each is listed once per run.
  host::Listings listings;
  for (int n = 1; n <= count; ++n) {
    std::string path = nodes::record_path(nodes::read(run, n));
    open_log(run, path, &listings);
    print_line(run, "Printing to " + path + "...");
    write_log(run, stamp.line + "\r\n");
    print_line(run, stamp.line);
    write_log(run, stamp.stars + "\r\n");
    print_line(run, stamp.stars);
    close_log(run);
    console::clear_screen(run);
  }
  console::end_program(run);
}

}  // namespace stamp
