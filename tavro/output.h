// The output transport of the family's writers: one unit of output at a
// time (an image, say) gathered in one buffer and handed to the kernel a
// block at a time, bypassing stdio. It knows nothing of what the bytes say;
// the writer of a format asks it for room, writes a piece of its output
// there and queues it.
//
// The buffer has room for a block and one piece more. Everything queued
// lies in its first used bytes, and used never exceeds the bytes queued,
// which go out as soon as they reach a block: so there is always room for
// the next piece, and every system call but the last carries a block.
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

// Queues the piece last queued once more, without its bytes being written
// again.
void pm_outrepeat();

// Delivers everything still queued and lets the buffer go. The stream
// itself stays open.
void pm_outend();
