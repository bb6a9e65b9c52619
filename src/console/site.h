// A call site, taken as a default argument so that each failing call names
// the place that made it. Built on the compiler builtins, which g++ and
// clang share, rather than <source_location>.
#pragma once

namespace console {

struct Site {
  const char* file = "";
  unsigned line = 0;

  static constexpr Site current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
    return {file, line};
  }
  const char* file_name() const { return file; }
};

}  // namespace console
