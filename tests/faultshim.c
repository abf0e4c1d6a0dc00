// Preloaded into the program by the fault tests, to make its writes to
// standard output meet what a kernel may do to them. TAVRO_FAULTS holds one
// of:
//   short=N        every call writes at most N bytes
//   eintr=K        every Kth call fails with EINTR, writing nothing
//   eagain=K       every Kth call fails with EAGAIN, writing nothing
//   fail=K:ERRNO   the Kth call and every later one fails with ERRNO (EIO
//                  or ENOSPC), writing nothing
//   zero=K         the Kth call writes nothing and reports no error
//   pollintr=K     every Kth call fails with EAGAIN, and the poll for a
//                  writable descriptor that follows fails with EINTR
//   pollfail=K     the Kth call fails with EAGAIN, and every poll after it
//                  fails with ENOMEM
//   fflush=EIO     flushing standard output fails with EIO, and its bytes
//                  are lost
//   close=EIO      closing standard output fails with EIO, as a close of a
//                  file whose last blocks could not be written does (the
//                  descriptor is closed all the same)
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <poll.h>
#include <unistd.h>

// The error the next poll fails with, set by a write that failed with
// EAGAIN; 0 for none.
static int pollFault;

ssize_t write(int fd, const void* bytes, size_t count) {
    static ssize_t (*real)(int, const void*, size_t);
    static long calls;
    if (real == NULL)
        *(void**)&real = dlsym(RTLD_NEXT, "write");
    const char* faults = getenv("TAVRO_FAULTS");
    if (fd != 1 || faults == NULL)
        return real(fd, bytes, count);
    ++calls;
    long n;
    char name[16];
    if (sscanf(faults, "short=%ld", &n) == 1)
        return real(fd, bytes, count < (size_t)n ? count : (size_t)n);
    if (sscanf(faults, "eintr=%ld", &n) == 1 && calls % n == 0) {
        errno = EINTR;
        return -1;
    }
    if (sscanf(faults, "eagain=%ld", &n) == 1 && calls % n == 0) {
        errno = EAGAIN;
        return -1;
    }
    if (sscanf(faults, "fail=%ld:%15s", &n, name) == 2 && calls >= n) {
        errno = strcmp(name, "ENOSPC") == 0 ? ENOSPC : EIO;
        return -1;
    }
    if (sscanf(faults, "zero=%ld", &n) == 1 && calls == n)
        return 0;
    if ((sscanf(faults, "pollintr=%ld", &n) == 1 && calls % n == 0) ||
        (sscanf(faults, "pollfail=%ld", &n) == 1 && calls == n)) {
        pollFault = strncmp(faults, "pollintr", 8) == 0 ? EINTR : ENOMEM;
        errno = EAGAIN;
        return -1;
    }
    return real(fd, bytes, count);
}

int poll(struct pollfd* fds, nfds_t count, int timeout) {
    static int (*real)(struct pollfd*, nfds_t, int);
    if (real == NULL)
        *(void**)&real = dlsym(RTLD_NEXT, "poll");
    if (pollFault != 0) {
        errno = pollFault;
        if (pollFault == EINTR)
            pollFault = 0;
        return -1;
    }
    return real(fds, count, timeout);
}

int fclose(FILE* stream) {
    static int (*real)(FILE*);
    if (real == NULL)
        *(void**)&real = dlsym(RTLD_NEXT, "fclose");
    const char* faults = getenv("TAVRO_FAULTS");
    int status = real(stream);
    if (stream == stdout && faults != NULL && strcmp(faults, "close=EIO") == 0) {
        errno = EIO;
        return EOF;
    }
    return status;
}

int fflush(FILE* stream) {
    static int (*real)(FILE*);
    if (real == NULL)
        *(void**)&real = dlsym(RTLD_NEXT, "fflush");
    const char* faults = getenv("TAVRO_FAULTS");
    if (stream == stdout && faults != NULL && strcmp(faults, "fflush=EIO") == 0) {
        errno = EIO;
        return EOF;
    }
    return real(stream);
}
