// Why the host said no, in the C library's words.
#include <cstring>

#include "host/errno_map.h"

namespace host {

std::string reason_of(long long error) { return std::strerror(int(error < 0 ? -error : error)); }

}  // namespace host
