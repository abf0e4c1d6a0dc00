/* The cost of the sink alone, the baseline for grayramp's repeated rows:
 * writes BYTES bytes on standard output from one static buffer of 64 KiB,
 * grayramp's block, one write(2) a buffer, widening a pipe to 1 MiB first, as
 * grayramp widens one for an image of 1 MiB or more (for a smaller image it
 * widens the pipe only as far as the image needs, or not at all).
 *
 *   writeloop BYTES
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static char block[64 * 1024];

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    unsigned long long left = strtoull(argv[1], NULL, 10);
    struct stat status;
#ifdef F_SETPIPE_SZ
    if (fstat(1, &status) == 0 && S_ISFIFO(status.st_mode))
        fcntl(1, F_SETPIPE_SZ, 1024 * 1024);
#endif
    while (left > 0) {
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
