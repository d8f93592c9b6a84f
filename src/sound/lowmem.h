// Blocks of conventional (DOS) memory, obtained through the DPMI services
// 0x0100 / 0x0101, for buffers that a DMA controller reads. In the flat
// memory model a pointer into the first megabyte is its linear address.
#pragma once

#include <cstdint>

// Allocates `size` bytes ((size / 16) + 1 paragraphs); stores the block's
// selector in *selector and returns a pointer to it, or nullptr when the
// conventional memory is exhausted.
void* low_malloc(uint32_t size, uint16_t* selector);
// Frees the block with that selector.
void low_free(uint16_t selector);
// The linear address of a pointer into the first megabyte.
uint32_t linear_addr(const void* pointer);
