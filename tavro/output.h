// The output transport of the family's writers: one unit of output at a
// time (an image, say) gathered in one buffer and handed to the kernel a
// block at a time, bypassing stdio. It knows nothing of what the bytes say;
// the writer of a format asks it for room, writes a piece of its output
// there and queues it, or has the piece it queued last repeated.
//
// A unit's block is the transport's block (BLOCK_BYTES, in output.cc), or
// the unit's declared total where that is less (a byte at least).
// The buffer has room for a block and one piece more. What is queued lies
// in its first bytes and is delivered as soon as it reaches a block, so
// there is always room for the next piece, and every delivery but the
// last hands the kernel at least a block (in more than one system call
// where the kernel takes less than it was offered).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Takes over file's descriptor for a unit of output of total bytes, whose
// pieces are at most count elements of size bytes each, and which the
// writer may overrun by up to slack bytes (its own scratch, or a piece of
// its own, such as a header, that may be longer than the others). The
// total sizes the buffer and says whether a pipe is widened for the unit;
// a unit that turns out longer still goes out whole, a block at a time.
// What was written to file through stdio goes out first; a failure to
// deliver it is a write failure like any other.
void pm_outbegin(FILE* file, uint64_t total, uint32_t count, size_t size, size_t slack);

// Where the next piece, at most bytes long, is to be written.
unsigned char* pm_outroom(size_t bytes);

// Queues the n bytes just written where pm_outroom said.
void pm_outpiece(size_t n);

// Queues the piece last queued in this unit times more, without its bytes
// being written again by the caller; nothing before the unit's first piece.
void pm_outrepeat(uint32_t times);

// Delivers everything still queued and lets the buffer go. The stream
// itself stays open.
void pm_outend();
