// The names of open flags and errors that the file-system seam speaks in and
// the Windows C library lacks. The layers above pass POSIX flags and take
// back minus errno whatever the host; the Windows file system gives these
// their meaning. Included first in every file of the Windows build.
#pragma once

#include <errno.h>
#include <fcntl.h>

// Bits the C library's own flags leave free.
#ifndef O_NONBLOCK
#define O_NONBLOCK 0x10000
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0x20000
#endif
#ifndef O_PATH
#define O_PATH 0x40000
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0x80000
#endif
// Handles are not inherited unless asked for, and a file is never a
// process's terminal.
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif

// Errors no Windows call reports as errno, past the library's own numbers.
#ifndef EDQUOT
#define EDQUOT 200
#endif
#ifndef ENOMEDIUM
#define ENOMEDIUM 201
#endif
#ifndef EMEDIUMTYPE
#define EMEDIUMTYPE 202
#endif
