/*
 * Decides what the arguments ask for and supplies the texts that answer them. An operator option
 * is matched on argv exactly as typed, while the setup option is matched on a normalized copy of
 * the line, so only the latter ignores case and leading blanks. An OptionChoice left at its
 * defaults means the words are no operator option and keep their meaning as a command line.
 * Nothing here prints or keeps state.
 */
#include "command_line.h"

#include "text/ascii.h"

namespace program {

// Only spaces are skipped, not tabs. Empty or all-blank text gives an empty string; the npos test
// is needed because substr(npos) would throw.
std::string normalize_command_line(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  std::string line(first == std::string_view::npos ? "" : text.substr(first));
  for (char& c : line) c = text::ascii_upper(c);
  return line;
}

// " /set" matches, but "/set " does not, since the trailing blank survives.
bool is_setup_option(std::string_view command_line) { return normalize_command_line(command_line) == "/SET"; }

namespace {

OperatorOption known_option(std::string_view arg) {
  if (arg == "--help" || arg == "-h" || arg == "/?") return OperatorOption::kHelp;
  if (arg == "--version") return OperatorOption::kVersion;
  if (arg == "--check") return OperatorOption::kCheck;
  return OperatorOption::kNone;
}

}  // namespace

// "--check" alone is accepted, "--check foo" is refused over "foo", and "foo --check" yields the
// default choice.
OptionChoice operator_option(int argc, const char* const* argv) {
  if (argc < 2) return {};
  std::string_view first = argv[1];
  OperatorOption option = known_option(first);
  // Past this return, a known first option implies argc > 2, which is what makes reading argv[2]
  // below valid.
  if (argc == 2 && option != OperatorOption::kNone) return {option, "", ""};
  // "/?" beside other words, like every text that starts with "/", is a
  // command line for the stamp run.
  if (first.empty() || first[0] != '-') return {};
  // The word that has no place: the unknown option, or the first word
  // beside a known one.
  std::string_view wrong = argv[option == OperatorOption::kNone ? 1 : 2];
  // A lone "-" counts as an operand, and so does a known option in second place: "--check --help"
  // complains of an extra operand "--help".
  bool unknown = wrong.size() > 1 && wrong[0] == '-' && known_option(wrong) == OperatorOption::kNone;
  if (!unknown) return {OperatorOption::kRefused, "extra operand", std::string(wrong)};
  if (wrong[1] == '-') return {OperatorOption::kRefused, "unrecognized option", std::string(wrong)};
  // A cluster of short options, as getopt reads one: the first letter that
  // is none of them is named.
  size_t letter = wrong.find_first_not_of('h', 1);
  // "-hx" names "x"; "-hh" has no foreign letter, so the search gives npos and the letter at index
  // 1 is named.
  return {OperatorOption::kRefused, "invalid option --", std::string(1, wrong[letter == wrong.npos ? 1 : letter])};
}

std::string usage_text() {
  return "Usage: tolvarin [/SET | --check | --help | --version]\n"
         "Write a SYSTEM REBOOT stamp into the caller log of every BBS node.\n"
         "\n"
         "  tolvarin            stamp every caller log listed in TOLVARIN.SET (at boot)\n"
         "  tolvarin /SET       set up the list of caller logs in a dialogue\n"
         "  tolvarin --check    show what a stamp run would do; changes nothing\n"
         "  tolvarin --help     show this text (also -h and /?)\n"
         "  tolvarin --version  show the version and the licence\n"
         "\n"
         "TOLVARIN.SET is looked for in the current directory, its name in any case.\n"
         "TOLVARIN_DRIVES maps DOS drives onto folders, for example\n"
         "'C=/srv/dos/c;F=/mnt/bbs'; without it C: is the root directory.\n"
         "See tolvarin(1).\n";
}

std::string usage_hint() { return "Try 'tolvarin --help' for more information.\n"; }

// The version is joined to its neighbours as adjacent literals, so TOLVARIN_VERSION must expand to
// a string literal.
std::string version_text() {
  return "tolvarin " TOLVARIN_VERSION
         "\n"
         "Copyright (C) 2026 the tolvarin developers\n"
         "License MIT: <https://opensource.org/licenses/MIT>\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace program
