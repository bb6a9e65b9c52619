/*
 * Makes throwaway accounts by running the system's account tools through the shell, and deletes
 * them again in the destructors. Both constructors need root and the tool in place, and otherwise
 * stop before anything is made. The stored name tells the destructor whether there is anything to
 * delete: empty means no tool has to be run.
 */
#include "support/test_users.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace testing_support {
namespace {

// A name of at most 16 characters that no other process's tests take.
std::string unique_name(const char* kind) {
  static std::atomic<int> made{0};
  return std::string("tv") + kind + std::to_string(getpid()) + "x" + std::to_string(made++);
}

bool run_quietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

TestUser::TestUser() {
  if (geteuid() != 0) {
    why_ = "making a user needs root";
    return;
  }
  if (access("/usr/sbin/useradd", X_OK) != 0) {
    why_ = "useradd is missing (Debian package passwd)";
    return;
  }
  // Set before useradd runs, so the destructor also tidies up after an attempt that failed.
  name_ = unique_name("u");
  if (!run_quietly("/usr/sbin/useradd -M -U -s /usr/sbin/nologin " + name_)) {
    why_ = "useradd could not make the user " + name_;
    return;
  }
  const passwd* user = getpwnam(name_.c_str());
  if (!user) {
    why_ = "the user database does not know the user useradd made";
    return;
  }
  uid_ = user->pw_uid;
  gid_ = user->pw_gid;
  made_ = true;
}

TestUser::~TestUser() {
  if (name_.empty()) return;
  // The user goes first, since groupdel refuses a group that is still some user's primary group.
  run_quietly("/usr/sbin/userdel " + name_);
  run_quietly("/usr/sbin/groupdel " + name_);
}

bool TestUser::join(const std::string& group) const {
  return made_ && run_quietly("/usr/sbin/usermod -a -G " + group + " " + name_);
}

TestGroup::TestGroup() {
  if (geteuid() != 0 || access("/usr/sbin/groupadd", X_OK) != 0) return;
  std::string name = unique_name("g");
  if (!run_quietly("/usr/sbin/groupadd " + name)) return;
  name_ = name;
  if (const group* found = getgrnam(name_.c_str())) gid_ = found->gr_gid;
}

TestGroup::~TestGroup() {
  if (!name_.empty()) run_quietly("/usr/sbin/groupdel " + name_);
}

}  // namespace testing_support
