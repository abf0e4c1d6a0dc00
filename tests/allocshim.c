// Preloaded into the program by the memory tests, apart from faultshim.c:
// a malloc of its own would stand in front of AddressSanitizer's, which the
// write faults are tested under too. ALLOCSHIM_MOST=N makes every
// allocation of more than N bytes fail, as where memory is short, so that
// what a run asks for shows; with ALLOCSHIM_FAILS=K only the first K of
// them fail, as where memory was short for a moment, so that what a run
// asks for after a refusal shows too.
#include <errno.h>
#include <stdlib.h>

// The C library's own allocator, which this one stands in front of: a
// lookup through dlsym would itself allocate.
extern void* __libc_malloc(size_t bytes);

// Read with strtoul, which allocates nothing.
void* malloc(size_t bytes) {
    static unsigned long refused;
    const char* most = getenv("ALLOCSHIM_MOST");
    const char* fails = getenv("ALLOCSHIM_FAILS");
    if (most != NULL && bytes > strtoul(most, NULL, 10) &&
        (fails == NULL || refused < strtoul(fails, NULL, 10))) {
        ++refused;
        errno = ENOMEM;
        return NULL;
    }
    return __libc_malloc(bytes);
}
