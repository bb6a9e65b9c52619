#include "host/write_all.h"

#include "host/outcome.h"

namespace host {

long long write_all(FileSystem& fs, int fd, std::string_view text) {
  for (size_t done = 0; done < text.size();) {
    long long n = fs.write(fd, text.data() + done, text.size() - done);
    // A write that takes nothing would loop for ever; it is a full device.
    if (long long trouble = write_shortfall(n, n > 0 ? size_t(n) : 1)) return trouble;
    done += size_t(n);
  }
  return 0;
}

}  // namespace host
