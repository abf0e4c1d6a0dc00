// The system calls that hand bytes to the kernel, for the transport's
// blocks and pm_error's line alike, and the words for why they failed.
// Below both, so that each can use them and neither calls the other; they
// end no run and report nothing themselves.
#pragma once

#include <cstddef>
#include <cstdio>

// Hands descriptor fd all of bytes[0..n): resumed after a write that took
// less, waited for where the descriptor is non-blocking and full. Returns
// null once everything is written, or why it could not be.
const char* pm_writeall(int fd, const unsigned char* bytes, size_t n);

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
