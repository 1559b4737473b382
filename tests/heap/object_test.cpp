/*
 * Checks what an allocation leaves in memory: the header, the rounded and zeroed body, the heap's
 * counts, and the exception for a size that cannot be held. The size cases first fill the heap
 * with ones and collect, then measure one allocation as a difference between two readings of the
 * statistics. The last test needs no heap, as it lays an object out in a local block and reads it
 * through the same header functions.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/creation.h"
#include "runtime/exceptions.h"
#include "runtime/heap.h"
#include "runtime/object.h"
#include "tests/heap/heap_fixture.h"
#include "tests/support/heap_queries.h"

namespace meridor::testing {
namespace {

class ObjectTest : public HeapTest {
protected:
    // Leaves the heap's next blocks on memory that earlier objects filled with ones, so that a
    // zero body shows the fill rather than fresh memory from the system.
    void dirty_the_heap()
    {
        // No variable keeps these objects, so the collections below find them dead and their
        // memory can be used again.
        for (int i = 0; i < 1000; ++i)
            std::memset(allocate_object(link_type, link_type, 64), 0xFF, 64);
        collect();
        collect(); // The first space, written all over, is now where allocation goes.
    }
};

struct SizeCase {
    std::uint32_t asked;
    std::uint32_t body;
};
void PrintTo(SizeCase const& size, std::ostream* out) { *out << size.asked << " -> " << size.body; }

class BodySize : public ObjectTest, public ::testing::WithParamInterface<SizeCase> { };

TEST_P(BodySize, IsRoundedUpToEightAndZeroFilledWithTheHeaderWritten)
{
    dirty_the_heap();
    HeapStatistics before = heap_statistics();

    Reference object = allocate_object(25, 25, GetParam().asked);

    EXPECT_EQ(std::uintptr_t(object) % 8, 0u);
    EXPECT_EQ(header_of(object)->type_word & dynamic_type_bits, 25u);
    EXPECT_EQ(dynamic_type_of(object), 25);
    EXPECT_FALSE(is_held_as_value(object));
    EXPECT_EQ(header_of(object)->size_word, GetParam().body);
    auto* body = static_cast<unsigned char*>(object);
    // ASSERT ends the test at the first wrong byte; EXPECT could report up to 300000 of them.
    for (std::uint32_t i = 0; i < GetParam().body; ++i)
        ASSERT_EQ(body[i], 0) << "byte " << i;
    EXPECT_TRUE(is_heap_object(object));
    HeapStatistics after = heap_statistics();
    // The header's 8 bytes count as in use: asking for 9 gives a body of 16 and adds 24.
    EXPECT_EQ(after.bytes_in_use - before.bytes_in_use, 8u + GetParam().body);
    EXPECT_EQ(after.objects - before.objects, 1u);
}

INSTANTIATE_TEST_SUITE_P(Object, BodySize,
    ::testing::Values(SizeCase { 0, 0 }, SizeCase { 1, 8 }, SizeCase { 5, 8 }, SizeCase { 8, 8 }, SizeCase { 9, 16 },
        SizeCase { 16, 16 }, SizeCase { 17, 24 }, SizeCase { 1000, 1000 }, SizeCase { 300000, 300000 }),
    [](auto const& test) { return "asked_" + std::to_string(test.param.asked); });

TEST_F(ObjectTest, CreateObjectTakesTheBodySizeFromTheTable)
{
    for (DynamicType type : { any_type, leaf_type, link_type }) {
        Reference object = create_object(type);
        EXPECT_EQ(header_of(object)->type_word, std::uint32_t(type));
        EXPECT_EQ(header_of(object)->size_word, body_size_of(type));
    }
}

TEST_F(ObjectTest, ObjectsFollowOneAnotherWithoutOverlapping)
{
    Reference first = allocate_object(leaf_type, leaf_type, 8);
    Reference empty = allocate_object(any_type, any_type, 0);
    Reference second = allocate_object(leaf_type, leaf_type, 8);
    // A Reference points at the body, so the next one lies at least this body plus one header
    // further on. An empty body still needs its header, which keeps its address distinct from its
    // neighbours'.
    EXPECT_GE(static_cast<std::byte*>(empty), static_cast<std::byte*>(first) + 8 + sizeof(Header));
    EXPECT_GE(static_cast<std::byte*>(second), static_cast<std::byte*>(empty) + sizeof(Header));
    EXPECT_TRUE(is_heap_object(empty));
}

TEST_F(ObjectTest, ABodyTooLargeForTheSizeWordRaisesNoMoreMemory)
{
    // UINT32_MAX - 6 is the smallest size that fails to round: it is 2^32 - 7, and the next
    // multiple of eight is 2^32, which 32 bits would wrap to 0. One less, 2^32 - 8, is already a
    // multiple and fits.
    for (std::uint32_t asked : { UINT32_MAX - 6, UINT32_MAX }) {
        ExceptionTrace trace = unwound_by([&] { allocate_object(leaf_type, leaf_type, asked); });
        ASSERT_GE(trace.count, 1u);
        EXPECT_EQ(trace.entries[0].code, ExceptionCode::no_more_memory);
        EXPECT_STREQ(trace.entries[0].tag, "object allocation");
        EXPECT_FALSE(trace.out_of_memory) << "an object allocation is not a stack operation";
    }
    // A refused request must not be counted as an object.
    EXPECT_EQ(heap_statistics().objects, 0u);
}

TEST(ValueBlock, IsLaidOutAsHeaderThenBody)
{
    ValueBlock<8> block;
    // Clears the size word and body too, since only the type word is set below.
    fill_memory(&block, 0, sizeof block);
    block.header.type_word = value_mark | 26;
    Reference object = block.reference();

    EXPECT_EQ(sizeof block, 16u);
    EXPECT_EQ(static_cast<std::byte*>(object), reinterpret_cast<std::byte*>(&block) + 8);
    EXPECT_EQ(header_of(object), &block.header);
    EXPECT_EQ(dynamic_type_of(object), 26);
    EXPECT_TRUE(is_held_as_value(object));
    std::uint32_t words[4];
    std::memcpy(words, &block, sizeof words);
    // 26 is 0x1A, and the mark adds 0x20000 above the type's bits.
    EXPECT_EQ(words[0], 0x2001Au);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(words[3], 0u);
    EXPECT_FALSE(is_heap_object(object));
}

} // namespace
} // namespace meridor::testing
