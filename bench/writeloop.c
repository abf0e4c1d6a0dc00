/* The cost of the sink alone, the baseline for grayramp's repeated rows:
 * writes BYTES bytes on standard output from one static buffer of 64 KiB,
 * grayramp's block, one write(2) a buffer, widening a pipe to 1 MiB first, as
 * grayramp widens one for an image of 1 MiB or more (for a smaller image it
 * widens the pipe only as far as the image needs, or not at all). Given
 * NANOSECONDS, it first spends that long busy before each block, as a writer
 * does that makes its blocks: bench/run.sh's section s.
 *
 *   writeloop BYTES [NANOSECONDS]
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static char block[64 * 1024];

static unsigned long long nanoseconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (unsigned long long)now.tv_sec * 1000000000u + (unsigned long long)now.tv_nsec;
}

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3)
        return 2;
    unsigned long long left = strtoull(argv[1], NULL, 10);
    unsigned long long busy = argc == 3 ? strtoull(argv[2], NULL, 10) : 0;
    struct stat status;
#ifdef F_SETPIPE_SZ
    if (fstat(1, &status) == 0 && S_ISFIFO(status.st_mode))
        fcntl(1, F_SETPIPE_SZ, 1024 * 1024);
#endif
    while (left > 0) {
        if (busy > 0)
            for (unsigned long long until = nanoseconds() + busy; nanoseconds() < until;)
                continue;
        size_t n = left < sizeof block ? (size_t)left : sizeof block;
        ssize_t written = write(1, block, n);
        if (written <= 0) {
            perror("writeloop");
            return 1;
        }
        left -= (unsigned long long)written;
    }
    return 0;
}
