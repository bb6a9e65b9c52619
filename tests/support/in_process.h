// What a run in-process needs with no test framework, shared by the tests
// and the fuzz targets: files in memory, and the status a run ends with.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace testing_support {

// A file in memory holding `bytes`, positioned at its start; and all of a
// file's bytes, read from its start.
int memory_file(std::string_view bytes);
std::string read_all(int fd);

// Runs `body`, which ends the run, and returns the status it ends with;
// -1 when it returns instead.
int end_status(const std::function<void()>& body);

}  // namespace testing_support
