/*
 * Starts child processes for the tests and gives them files to work on. A program run has its
 * standard input and output in a scratch folder apart from the one it runs in, and the output is
 * read back once the child is gone. A file is held by a helper process, which reports through a
 * named event and is ended with its object. The drive setting passes through this process's own
 * environment, so runs must not overlap.
 */
#include "launch_windows.h"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "host/text_windows.h"

namespace windows_testing {
namespace {

constexpr DWORD kRunLimitMs = 60000;

std::filesystem::path fresh_folder() {
  static int made = 0;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    std::filesystem::path path =
        base / ("tolvarin-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made));
    // False means the name is already there, perhaps left by an earlier process with the same id,
    // so the next number is tried; other failures throw.
    if (std::filesystem::create_directory(path)) return path;
  }
}

// A file handle the child inherits.
HANDLE inheritable(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  return CreateFileW(path.wstring().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::wstring quoted(const std::string& arg) { return L"\"" + host::wide_text(arg).value_or(L"") + L"\""; }

}  // namespace

ScratchFolder::ScratchFolder() : path_(fresh_folder()) {}

ScratchFolder::~ScratchFolder() {
  // With an error code given, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchFolder::write(const std::string& name, std::string_view bytes) const {
  std::filesystem::path file = path_ / std::filesystem::u8path(name);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ScratchFolder::read(const std::string& name) const {
  std::ifstream in(path_ / std::filesystem::u8path(name), std::ios::binary);
  std::stringstream bytes;
  // A file that cannot be opened reads as empty, just as an empty one does.
  bytes << in.rdbuf();
  return bytes.str();
}

bool ScratchFolder::exists(const std::string& name) const {
  return std::filesystem::exists(path_ / std::filesystem::u8path(name));
}

Ran run_tolvarin(const std::filesystem::path& dir, const std::vector<std::string>& args, std::string_view input,
                 const std::string& drives) {
  ScratchFolder streams;
  streams.write("stdin", input);
  Ran ran;
  HANDLE in = inheritable(streams.path() / "stdin", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = inheritable(streams.path() / "stdout", GENERIC_WRITE, CREATE_ALWAYS);
  // The build names the program by its host path, which Wine takes on the
  // drive of the current folder.
  std::wstring command = L"\"" + std::filesystem::absolute(TOLVARIN_BINARY).wstring() + L"\"";
  for (const std::string& arg : args) command += L" " + quoted(arg);
  // The child inherits this environment; a null value removes the variable rather than setting it
  // empty.
  SetEnvironmentVariableW(L"TOLVARIN_DRIVES", drives.empty() ? nullptr : host::wide_text(drives)->c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  // Sharing one handle means sharing one file position, so neither stream overwrites the other.
  startup.hStdError = out;
  PROCESS_INFORMATION child{};
  std::wstring folder = dir.wstring();
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, folder.c_str(),
                     &startup, &child)) {
    if (WaitForSingleObject(child.hProcess, kRunLimitMs) == WAIT_OBJECT_0) {
      DWORD status = 0;
      GetExitCodeProcess(child.hProcess, &status);
      ran.status = int(status);
    } else {
      TerminateProcess(child.hProcess, 1);
      // Termination is only begun by the call above; waiting makes sure the child no longer writes
      // when the output is read. The status stays -1.
      WaitForSingleObject(child.hProcess, INFINITE);
    }
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
  }
  SetEnvironmentVariableW(L"TOLVARIN_DRIVES", nullptr);
  CloseHandle(in);
  CloseHandle(out);
  ran.out = streams.read("stdout");
  return ran;
}

HeldFile::HeldFile(const std::filesystem::path& file, int ms) {
  static int made = 0;
  std::wstring event_name = L"tolvarin-held-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++made);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
  std::wstring command = L"\"" + std::filesystem::absolute(TOLVARIN_HOLD_FILE).wstring() + L"\" \"" + file.wstring() +
                         L"\" " + event_name + L" " + std::to_wstring(ms);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (event && CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                              &startup, &child)) {
    CloseHandle(child.hThread);
    process_ = child.hProcess;
    // Waiting on the process too ends the wait early if the helper exits without holding the file;
    // that gives index 1, so `held_` stays false.
    HANDLE either[] = {event, child.hProcess};
    held_ = WaitForMultipleObjects(2, either, FALSE, kRunLimitMs) == WAIT_OBJECT_0;
  }
  if (event) CloseHandle(event);
}

HeldFile::~HeldFile() {
  if (!process_) return;
  TerminateProcess(process_, 0);
  // The file is let go only once the process is really gone.
  WaitForSingleObject(process_, INFINITE);
  CloseHandle(process_);
}

std::string system_words(unsigned long error) {
  wchar_t text[512];
  // The width mask turns the message's own line breaks into spaces, so "Access is denied. " comes
  // back and is trimmed to "Access is denied". On failure the length is 0 and the result empty.
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr, error,
      MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, DWORD(std::size(text)), nullptr);
  std::wstring words(text, length);
  while (!words.empty() && (words.back() == L' ' || words.back() == L'\r' || words.back() == L'\n')) words.pop_back();
  if (!words.empty() && words.back() == L'.') words.pop_back();
  return host::utf8_text(words);
}

}  // namespace windows_testing
