// The output transport of the family's writers: one unit of output at a
// time (an image, say) gathered in one buffer and handed to the kernel a
// block at a time, bypassing stdio. It knows nothing of what the bytes say;
// the writer of a format asks it for room, writes a piece of its output
// there and queues it, or has the piece it queued last repeated.
//
// The buffer has room for a block and one piece more. What is queued lies
// in its first bytes and goes out as soon as it reaches a block, so there
// is always room for the next piece, and every system call but the last
// carries a block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Takes over file's descriptor for a unit of output whose pieces are at
// most count elements of size bytes each, and which the writer may overrun
// by up to slack bytes of scratch. What was written to file through stdio
// goes out first; a failure to deliver it is a write failure like any other.
void pm_outbegin(FILE* file, uint32_t count, size_t size, size_t slack);

// Where the next piece, at most bytes long, is to be written.
unsigned char* pm_outroom(size_t bytes);

// Queues the n bytes just written where pm_outroom said.
void pm_outpiece(size_t n);

// Queues the piece last queued times more, without its bytes being
// written again by the caller.
void pm_outrepeat(uint32_t times);

// Delivers everything still queued and lets the buffer go. The stream
// itself stays open.
void pm_outend();
