// What the library's own modules share and its users do not see.
#pragma once

#include <cstdio>

// Records the base name of argv[0] for pm_error.
void pm_setprogname(const char* argv0);

// "standard output" and the like, for messages about a stream.
const char* pm_streamname(FILE* file);

// Hands the image bytes gathered for file to its stdio stream.
void pgm_flushblock(FILE* file);

// Set by pgm_init when the command line holds "-plain": every image is then
// written in the plain form.
extern bool pm_plainrequested;
