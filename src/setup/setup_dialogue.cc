// The dialogue is a handful of steps with jumps between them; each step
// returns the one that follows. The node table is open only inside one
// action and closed at its end.
#include "setup/setup_dialogue.h"

#include <string>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/run_end.h"  // end_program closes every open file
#include "nodes/node_table.h"
#include "setup/field_input.h"

namespace setup {
namespace {

using console::Run;

enum class Step { kFirstQuestion, kSingleNode, kMenu, kTail };

constexpr int kQuestionRow = 3;
constexpr int kActionRow = 5;
constexpr int kBottomRow = 24;
constexpr int kPageRecords = 23;  // records on the first List page
// The node numbers Edit takes: two digits, as the table holds at most 100.
constexpr int kNodeNumberDigits = 2;

// The answer to the menu question lives for the whole run: the tail step
// looks at it even after a return to the first question.
struct Dialogue {
  Run& run;
  std::string menu_choice;
};

Step first_question(Dialogue& d) {
  console::clear_screen(d.run);
  console::show_cursor(d.run);
  std::string answer = field_input(d.run, "Are you running a MULTI-NODE system (Y/N/Q)? ", "YNQ", 1);
  if (answer == "Q") console::end_program(d.run);
  if (answer == "N") return Step::kSingleNode;
  if (answer == "Y") return Step::kMenu;
  return Step::kTail;
}

Step single_node(Dialogue& d) {
  console::locate(d.run, kQuestionRow, 1);
  std::string path = field_input(d.run, "Path of your CALLER's log? ", "*", nodes::kRecordSize);
  console::locate(d.run, kBottomRow, 1);
  std::string confirmation = field_input(d.run, "Is this correct (Y/N/Q)? ", "YNQ", 1);
  if (confirmation == "Y") {
    nodes::Table table(d.run);
    nodes::open(d.run, table);
    nodes::write(d.run, table, 1, path);
    console::end_program(d.run);
  }
  if (confirmation == "N") return Step::kFirstQuestion;
  if (confirmation == "Q") console::end_program(d.run);
  return Step::kTail;
}

void list_records(Run& run) {
  nodes::Table table(run);
  nodes::open(run, table);
  int count = nodes::count(run, table);
  console::clear_screen(run);
  for (int i = 1; i <= count; ++i) {
    std::string record = nodes::read(run, table, i);
    if (i > kPageRecords) {
      console::locate(run, kBottomRow, 1);
      console::print_text(run, "Press enter to continue..");
      console::wait_key(run);
      console::clear_screen(run);
    }
    console::print_line(run, "Caller's Log #" + std::to_string(i) + ": " + nodes::record_listing(record));
    if (i == count) {
      console::print_text(run, "Press <ENTER> to continue...");
      console::wait_key(run);
    }
  }
  nodes::close(run, table);
}

void refuse_add(Run& run, nodes::Table& table) {
  console::print_line(run, "");
  console::print_line(run, "Sorry, you cannot add anymore nodes.");
  nodes::close(run, table);
}

// False when the table is full and the add is refused. Another dialogue may
// add while this one asks: the record goes behind whatever is there when it
// is written, and the limit is taken again then.
bool add_record(Run& run) {
  nodes::Table table(run);
  nodes::open(run, table);
  int count = nodes::count(run, table);
  if (count >= kMaxNodes) {
    refuse_add(run, table);
    return false;
  }
  console::locate(run, kActionRow, 1);
  std::string path =
      field_input(run, "Path of CALLER's log #" + std::to_string(count + 1) + "? ", "*", nodes::kRecordSize);
  if (!nodes::append(run, table, path, kMaxNodes)) {
    refuse_add(run, table);
    return false;
  }
  nodes::close(run, table);
  return true;
}

// False when the number is above the count.
bool edit_record(Run& run) {
  nodes::Table table(run);
  nodes::open(run, table);
  int count = nodes::count(run, table);
  console::locate(run, kActionRow, 1);
  std::string number = field_input(run, "Enter node number to edit -> ", "1234567890", kNodeNumberDigits);
  int n = number.empty() ? 0 : std::stoi(number);
  // Node 0 has no record: it is treated like a number past the end.
  if (n > count || n == 0) {
    nodes::close(run, table);
    return false;
  }
  std::string record = nodes::read(run, table, n);
  console::print_line(run, "Current data: " + record);
  std::string path = field_input(run, "Enter new data: ", "*", nodes::kRecordSize);
  nodes::write(run, table, n, path);
  nodes::close(run, table);
  return true;
}

Step menu(Dialogue& d) {
  console::locate(d.run, kQuestionRow, 1);
  d.menu_choice = field_input(d.run, "Do you wish to: Add, Edit a record, List records or Quit? ", "AELQ", 1);
  if (d.menu_choice == "L") list_records(d.run);
  if (d.menu_choice == "A" && !add_record(d.run)) return Step::kMenu;
  if (d.menu_choice == "E" && !edit_record(d.run)) return Step::kFirstQuestion;
  return Step::kTail;
}

Step tail(Dialogue& d) {
  if (d.menu_choice == "Q") return Step::kFirstQuestion;
  console::clear_screen(d.run);
  return Step::kMenu;
}

}  // namespace

void setup_dialogue(Run& run) {
  console::start_keyboard(run);
  console::want_whole_screen(run);
  Dialogue d{run, ""};
  Step step = Step::kFirstQuestion;
  for (;;) {
    switch (step) {
      case Step::kFirstQuestion: step = first_question(d); break;
      case Step::kSingleNode: step = single_node(d); break;
      case Step::kMenu: step = menu(d); break;
      case Step::kTail: step = tail(d); break;
    }
  }
}

}  // namespace setup
