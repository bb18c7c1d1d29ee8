// Chunk sizes for bitmaps whose bit count passes 2^31: the size choice must
// still give chunks that fit the 2039-byte graphic. The pad refuses the
// first chunk, so only that one is sent and its size is read off the wire.
//
// The rasters are anonymous mappings that are never written: reading them
// touches only the pages of the first chunk.

#include <sys/mman.h>

#include <cerrno>

#include "display_fixture.h"

namespace display_test {
namespace {

struct large_bitmap_case {
    const char* name;
    int width, height, depth;
    int chunk_width, chunk_height;
};

// 16312 bits a chunk: squares of 26 at 24 bits, strips of 679 pixels.
const large_bitmap_case large_bitmap_cases[] = {
    {"square", 10000, 10000, 24, 26, 26},
    {"wide", 100000000, 1, 24, 679, 1},
    {"tall", 1, 100000000, 24, 1, 679},
};

class LargeBitmap : public DisplayTest, public ::testing::WithParamInterface<large_bitmap_case> {};

TEST_P(LargeBitmap, FirstChunkFitsOneReport) {
    const large_bitmap_case& c = GetParam();
    tovarine_bitmap bitmap{};
    bitmap.width = c.width;
    bitmap.height = c.height;
    bitmap.rowSize = static_cast<int>(((24 * int64_t{c.width} + 31) / 32) * 4);
    const size_t size = static_cast<size_t>(bitmap.rowSize) * static_cast<size_t>(c.height);
    void* raster = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(raster, MAP_FAILED);
    bitmap.raster = static_cast<unsigned char*>(raster);

    pad_.set_fault(chunk_report, virtual_pad::FaultOn::Set, EIO);
    const int sent = tovarine_transfer_bitmap_to_device(device_, &bitmap, 0, 0, c.depth);
    munmap(raster, size);

    EXPECT_EQ(sent, 0);
    std::vector<received_chunk> got;
    for (const LoggedReport& r : traffic())
        if (r.direction == Direction::Set && r.report_id == chunk_report) got.push_back(parse_chunk(r.bytes));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].width, c.chunk_width);
    EXPECT_EQ(got[0].height, c.chunk_height);
    EXPECT_EQ(got[0].depth, c.depth);
}

INSTANTIATE_TEST_SUITE_P(Shapes, LargeBitmap, ::testing::ValuesIn(large_bitmap_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace display_test
