// Users and groups made for one test with the system's own tools, under
// names no other copy of the suite running at the same time uses, and
// removed again at the end.
#pragma once

#include <sys/types.h>

#include <string>

namespace testing_support {

// A user with a private group of the same name, no home and no shell; or
// nothing, with `why` saying so, where users cannot be made (not root, no
// useradd).
class TestUser {
 public:
  TestUser();
  ~TestUser();
  TestUser(const TestUser&) = delete;
  TestUser& operator=(const TestUser&) = delete;

  bool made() const { return made_; }
  const std::string& why() const { return why_; }
  const std::string& name() const { return name_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }
  // Makes the user a member of group `group` as well.
  bool join(const std::string& group) const;

 private:
  std::string name_;
  std::string why_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool made_ = false;
};

// A group of its own, with no members; gid 0 when it cannot be made.
class TestGroup {
 public:
  TestGroup();
  ~TestGroup();
  TestGroup(const TestGroup&) = delete;
  TestGroup& operator=(const TestGroup&) = delete;

  const std::string& name() const { return name_; }
  gid_t gid() const { return gid_; }

 private:
  std::string name_;
  gid_t gid_ = 0;
};

}  // namespace testing_support
