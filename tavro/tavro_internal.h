// What the library's own modules share and its users do not see.
#pragma once

#include <cstddef>
#include <cstdio>

#include "cpupath.h"
#include "tavro.h"

// Records the base name of argv[0] for pm_error.
void pm_setprogname(const char* argv0);

// pm_allocrow with padding bytes more after the row, for a buffer that
// holds a row and more; a failure is told as for the row alone.
void* pm_allocrowpadded(uint32_t cols, size_t size, size_t padding);

// Why a write or a close failed, errno being err. Windows' C library calls
// a pipe whose reader has gone EINVAL and a full disk no error at all; for
// those the system's own last error says what happened, in the C
// library's words where it has them and in the system's where not.
const char* pm_writereason(int err);

// Forgets errno before a flush of file whose failure pm_writereason is to
// explain, and on Windows the system's last error too, unless a write to
// file has failed already and left its reason there: a flush that the
// system takes short fails with no error of its own, and a last error
// from before would be taken for its reason.
void pm_clearwritereason(FILE* file);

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

// The name of an option as written on the command line: what follows its
// one hyphen or two, or null for an argument that is no option.
const char* pm_optionname(const char* arg);

// Bytes a sample in the binary form: one when maxval is below 256,
// otherwise two, most significant first.
inline size_t pgm_samplebytes(uint32_t maxval) { return maxval < 256 ? 1 : 2; }

// Converts n samples to the binary raster's bytes, and returns the bitwise
// or of the samples.
gray pgm_packrow(const gray* row, size_t n, uint32_t maxval, unsigned char* out, CpuPath path);
