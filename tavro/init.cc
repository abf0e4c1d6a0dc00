#include "tavro.h"
#include "tavro_internal.h"

void pgm_init(int* argcP, char** argv) {
    pm_setprogname(*argcP > 0 ? argv[0] : nullptr);
}
