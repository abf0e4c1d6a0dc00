// A program of the family that prints the arguments main was given and the
// list that pgm_init hands back, so that the two can be compared where
// pgm_init reads the arguments again (Windows): each list as its count on
// a line, then each argument on a line of its own.
#include <cstdio>
#include <string>
#include <vector>

#include "tavro.h"

const char pm_progusage[] = "Usage: argvdump [ARGUMENT...]\n";
const char pm_progversion[] = "argvdump 1\n";

static void print(const std::vector<std::string>& list) {
    printf("%zu\n", list.size());
    for (const std::string& arg : list)
        printf("%s\n", arg.c_str());
}

int main(int argc, char** argv) {
    // Copied first: pgm_init may cut the list down in place.
    std::vector<std::string> given(argv, argv + argc);
    pgm_init(&argc, &argv);
    print(given);
    print(std::vector<std::string>(argv, argv + argc));
    pm_close(stdout);
    return 0;
}
