// Finds the host file a parsed DOS path names, matching each component to an
// existing directory entry without regard to case.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/dos_path.h"
#include "host/file_system.h"

namespace host {

struct HostPath {
  int error = 0;       // a run error
  std::string path;    // the host path to open
  bool exists = false; // whether the last component was found
  std::string dir;     // the directory it lies in, as listed
  std::string name;    // its entry there
};

// Directory listings kept for one task, so that files sharing a directory
// have it listed once. Keyed by the host directory as listed.
using Listings = std::map<std::string, std::vector<std::string>>;

// The host path with every component as written; opening it costs no
// directory listing and finds the file whenever the case already agrees.
std::string literal_host_path(const DosPath& dos);

// Resolves the components one by one: an exact match wins, else an entry
// equal without regard to case. A missing directory gives run error 76; a
// missing last component keeps the name as written, to be created. With
// `listings`, directories are listed only when not already there.
HostPath resolve_host_path(FileSystem& fs, const DosPath& dos, Listings* listings = nullptr);

// Enters a file just created into the listing of its directory, so that a
// later name in another case finds it.
void note_created(Listings* listings, const HostPath& created);

// The host file of a device name.
const char* device_host_path(Device device);

}  // namespace host
