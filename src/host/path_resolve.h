// Finds the host file a parsed DOS path names, matching each component to an
// existing directory entry without regard to case.
#pragma once

#include <string>

#include "host/dos_path.h"
#include "host/file_system.h"

namespace host {

struct HostPath {
  int error = 0;       // a run error
  std::string path;    // the host path to open
  bool exists = false; // whether the last component was found
};

// The host path with every component as written; opening it costs no
// directory listing and finds the file whenever the case already agrees.
std::string literal_host_path(const DosPath& dos);

// Resolves the components one by one: an exact match wins, else an entry
// equal without regard to case. A missing directory gives run error 76; a
// missing last component keeps the name as written, to be created.
HostPath resolve_host_path(FileSystem& fs, const DosPath& dos);

// The host file of a device name.
const char* device_host_path(Device device);

}  // namespace host
