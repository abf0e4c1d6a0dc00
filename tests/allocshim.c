// Preloaded into the program by the memory tests, apart from faultshim.c:
// a malloc of its own would stand in front of AddressSanitizer's, which the
// write faults are tested under too. ALLOCSHIM_MOST=N makes every
// allocation of more than N bytes fail, as where memory is short, so that
// what a run asks for shows.
#include <errno.h>
#include <stdlib.h>

// The C library's own allocator, which this one stands in front of: a
// lookup through dlsym would itself allocate.
extern void* __libc_malloc(size_t bytes);

// Read with strtoul, which allocates nothing.
void* malloc(size_t bytes) {
    const char* most = getenv("ALLOCSHIM_MOST");
    if (most != NULL && bytes > strtoul(most, NULL, 10)) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_malloc(bytes);
}
