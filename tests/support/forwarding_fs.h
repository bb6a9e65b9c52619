// A file-system seam that hands every call to another one, so that a fake
// overrides only the calls it changes and stays whole as the seam grows.
#pragma once

#include <string>
#include <vector>

#include "host/file_system.h"

namespace testing_support {

// Passes each call with its arguments unchanged to `inner_` and returns the result as it came,
// adding no state or checks of its own. A derived class overrides what it wants to change and
// leaves the rest to these forwards. The redirection works in one direction: when the inner file
// system calls one of its own methods, that call does not come back through the derived class. An
// override of `open`, for example, does not affect `open_at`, so a fake that must catch both has
// to override both.
class ForwardingFileSystem : public host::FileSystem {
 public:
  // Only a reference is kept, so `inner` must outlive this object. Explicit, so that a file system
  // is not silently wrapped where a layer is expected.
  explicit ForwardingFileSystem(host::FileSystem& inner) : inner_(inner) {}

  int open(const std::string& path, host::OpenMode mode) override { return inner_.open(path, mode); }
  int open_at(int dir, const std::string& name, host::OpenMode mode) override {
    return inner_.open_at(dir, name, mode);
  }
  int stat_at(int dir, const std::string& name, host::FileInfo& info) override {
    return inner_.stat_at(dir, name, info);
  }
  int look_up_at(int dir, const std::string& name, host::FileInfo& info) override {
    return inner_.look_up_at(dir, name, info);
  }
  int read_link_at(int dir, const std::string& name, std::string& target) override {
    return inner_.read_link_at(dir, name, target);
  }
  int stat_fd(int fd, host::FileInfo& info) override { return inner_.stat_fd(fd, info); }
  long long pread(int fd, void* data, size_t size, long long offset) override {
    return inner_.pread(fd, data, size, offset);
  }
  long long pwrite(int fd, const void* data, size_t size, long long offset) override {
    return inner_.pwrite(fd, data, size, offset);
  }
  long long read(int fd, void* data, size_t size) override { return inner_.read(fd, data, size); }
  long long write(int fd, const void* data, size_t size) override { return inner_.write(fd, data, size); }
  // `limit` goes on as the same object, not a copy, so whatever the inner call does to it is seen
  // by the caller. `lock`, `list_folder` and `lock_folder` pass theirs in the same way.
  long long write_within(int fd, const void* data, size_t size, host::WaitLimit& limit) override {
    return inner_.write_within(fd, data, size, limit);
  }
  long long position(int fd) override { return inner_.position(fd); }
  int set_append(int fd, bool on) override { return inner_.set_append(fd, on); }
  int truncate(int fd, long long size) override { return inner_.truncate(fd, size); }
  int sync(int fd) override { return inner_.sync(fd); }
  int lock(int fd, host::LockKind kind, host::ByteRange range, host::WaitLimit& limit) override {
    return inner_.lock(fd, kind, range, limit);
  }
  int lock_held(int fd, host::LockKind kind, host::ByteRange range) override {
    return inner_.lock_held(fd, kind, range);
  }
  // No record of descriptors is kept here; a layer that tracks them has to override this along
  // with the calls that hand them out.
  int close(int fd) override { return inner_.close(fd); }
  int unlink_at(int dir, const std::string& name) override { return inner_.unlink_at(dir, name); }
  int can_write_at(int dir, const std::string& name) override { return inner_.can_write_at(dir, name); }
  int list_folder(int dir, std::vector<std::string>& names, host::FileInfo& folder, host::WaitLimit& time) override {
    return inner_.list_folder(dir, names, folder, time);
  }
  int on_kernel_file_system(int fd) override { return inner_.on_kernel_file_system(fd); }
  int current_path(std::string& path) override { return inner_.current_path(path); }
  int lock_folder(int dir, host::WaitLimit& limit) override { return inner_.lock_folder(dir, limit); }
  int create_unnamed(int dir) override { return inner_.create_unnamed(dir); }
  int give_name(int fd, int dir, const std::string& name) override { return inner_.give_name(fd, dir, name); }
  long reader_of(unsigned long long device, unsigned long long inode) override {
    return inner_.reader_of(device, inode);
  }
  int file_flags(int fd, host::FileFlags& flags) override { return inner_.file_flags(fd, flags); }
  int space_for(int fd, long long end, bool new_file, host::Space& space) override {
    return inner_.space_for(fd, end, new_file, space);
  }
  // Answers with a plain bool, so unlike the int calls it leaves a layer no errno to report.
  bool privileged() override { return inner_.privileged(); }
  int act_as(const host::Identity& who) override { return inner_.act_as(who); }
  int act_as_user(unsigned user) override { return inner_.act_as_user(user); }
  int identity_of(unsigned user, host::Identity& who) override { return inner_.identity_of(user, who); }
  host::Identity own_identity() override { return inner_.own_identity(); }
  int drop_groups() override { return inner_.drop_groups(); }
  int become(const host::Identity& who) override { return inner_.become(who); }
  bool group_is_users_own(const host::Identity& who) override { return inner_.group_is_users_own(who); }
  std::string user_name(unsigned user) override { return inner_.user_name(user); }

 protected:
  // Lets a derived class make the unchanged call from inside its own override, without going
  // through the virtual methods again.
  host::FileSystem& inner() { return inner_; }

 private:
  // Not owned. A reference cannot be pointed elsewhere, so the target is fixed at construction and
  // the class has no copy assignment.
  host::FileSystem& inner_;
};

}  // namespace testing_support
