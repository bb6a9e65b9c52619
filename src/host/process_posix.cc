#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <string>

#include "host/process.h"

namespace host {
namespace {

// By capability number, as capabilities(7) names them.
constexpr const char* kCapabilityNames[] = {
    "cap_chown",
    "cap_dac_override",
    "cap_dac_read_search",
    "cap_fowner",
    "cap_fsetid",
    "cap_kill",
    "cap_setgid",
    "cap_setuid",
    "cap_setpcap",
    "cap_linux_immutable",
    "cap_net_bind_service",
    "cap_net_broadcast",
    "cap_net_admin",
    "cap_net_raw",
    "cap_ipc_lock",
    "cap_ipc_owner",
    "cap_sys_module",
    "cap_sys_rawio",
    "cap_sys_chroot",
    "cap_sys_ptrace",
    "cap_sys_pacct",
    "cap_sys_admin",
    "cap_sys_boot",
    "cap_sys_nice",
    "cap_sys_resource",
    "cap_sys_time",
    "cap_sys_tty_config",
    "cap_mknod",
    "cap_lease",
    "cap_audit_write",
    "cap_audit_control",
    "cap_setfcap",
    "cap_mac_override",
    "cap_mac_admin",
    "cap_syslog",
    "cap_wake_alarm",
    "cap_block_suspend",
    "cap_audit_read",
    "cap_perfmon",
    "cap_bpf",
    "cap_checkpoint_restore",
};
constexpr int kKnownCapabilities = int(std::size(kCapabilityNames));

// The names of the capabilities in `set`, joined by commas.
std::string capability_list(unsigned long long set) {
  std::string names;
  for (int cap = 0; cap < 64; ++cap) {
    if (!(set >> cap & 1)) continue;
    if (!names.empty()) names += ",";
    names += cap < kKnownCapabilities ? kCapabilityNames[cap] : "cap_" + std::to_string(cap);
  }
  return names;
}

}  // namespace

void prepare_process() {
  // One poll tells about all three: a closed one is "not valid".
  pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  if (poll(standard, 3, 0) >= 0) {
    for (const pollfd& p : standard) {
      if (!(p.revents & POLLNVAL)) continue;
      int null = open("/dev/null", O_RDWR);
      if (null >= 0 && null != p.fd) close(null);  // taken meanwhile; cannot happen single-threaded
    }
  }
  // A reader that goes away, and a file that reaches the size limit, are
  // failed writes, reported as such.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

bool is_terminal(int fd) { return isatty(fd); }

// systemd names the journal's stream in JOURNAL_STREAM as "device:inode".
bool is_journal_stream(int fd) {
  const char* stream = getenv("JOURNAL_STREAM");
  unsigned long long device = 0, inode = 0;
  struct stat st;
  return stream && std::sscanf(stream, "%llu:%llu", &device, &inode) == 2 && fstat(fd, &st) == 0 &&
         st.st_dev == device && st.st_ino == inode;
}

unsigned long long effective_capabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return 0;
  return (unsigned long long)data[1].effective << 32 | data[0].effective;
}

std::string identity_words() {
  unsigned user = geteuid();
  unsigned group = getegid();
  std::string words = std::string(user == 0 ? "root " : "") + "(user " + std::to_string(user) + ", group " +
                      std::to_string(group) + ")";
  unsigned long long caps = effective_capabilities();
  unsigned long long known = (1ULL << kKnownCapabilities) - 1;
  int held = __builtin_popcountll(caps & known);
  if (held == 0) return words + " with no capabilities";
  if ((caps & known) == known) return words + " with every capability";
  // Nearly all of them: the few it lacks are what matters.
  if (held > kKnownCapabilities / 2) return words + " with every capability but " + capability_list(~caps & known);
  return words + " with capabilities " + capability_list(caps);
}

}  // namespace host
