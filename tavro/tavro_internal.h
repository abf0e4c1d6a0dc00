// What the library's own modules share and its users do not see.
#pragma once

#include <cstddef>
#include <cstdio>

#include "tavro.h"

// Records the base name of argv[0] for pm_error.
void pm_setprogname(const char* argv0);

// Room for count elements of size bytes each and padding bytes more,
// never null: the way the library allocates, but for pm_error's own room
// for a long message, which cannot report its own failure and makes do
// without. A failure ends the run with a message that names what the room
// was for and its size in bytes, or, where the size does not fit a
// size_t, that it overflows.
void* pm_allocbytes(const char* what, size_t count, size_t size, size_t padding);

// The ending of a plural, as in "%zu byte%s": "s" for every count but 1.
const char* pm_plural(size_t count);

// Ends the run: a write to file failed, for reason.
[[noreturn]] void pm_writefailed(FILE* file, const char* reason);

// "standard output" and the like, for messages about a stream.
const char* pm_streamname(FILE* file);

// A writer of the family marks file while a unit of its output (what, for
// example "PGM image") is begun and not complete, and pm_close then refuses
// to close the stream as if all were well. One stream at a time.
void pm_setunfinished(FILE* file, const char* what);
void pm_setfinished(FILE* file);

// Set by pgm_init when the command line holds "-plain": every image is then
// written in the plain form.
extern bool pm_plainrequested;

// Where a user who wrote an option wrongly should look, at the end of the
// library's own messages about the command line. A string constant, so
// that it joins each format and the formats stay checked.
#define TAVRO_HELP_HINT ".  For a summary of the options, use -help"

// The name of an option as written on the command line: what follows its
// one hyphen or two, or null for an argument that is no option.
const char* pm_optionname(const char* arg);
