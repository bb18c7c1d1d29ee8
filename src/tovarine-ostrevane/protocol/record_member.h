// One member of a host record, read or written at its own width. Shared by
// the report engine and the binding's conversion tables, which both find a
// member by its offset and size in the record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tovarine::protocol {

// The member's value widened to 64 bits with its own signedness (a 64-bit
// member is taken whole).
int64_t load_member(const void* record, size_t offset, size_t size, bool is_signed);

// `value` cut to the member's size.
void store_member(void* record, size_t offset, size_t size, int64_t value);

}  // namespace tovarine::protocol
