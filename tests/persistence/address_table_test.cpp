// The address tables against a plain std::set / std::map, over key patterns that a heap gives
// (dense runs, strides, scattered), through growth, erasure and re-insertion.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "persistence/AddressTable.h"

namespace {

struct Pattern {
    const char* name;
    std::uintptr_t base;
    std::uintptr_t stride;  // 0: scattered
    std::size_t count;
};

// Makes addresses that are used as keys and must not be dereferenced. The fixed seed gives the
// same scattered keys on each run. Clearing the low three bits and setting the fourth keeps them
// multiples of 8 and never null: 0x1235 becomes 0x1238.
std::vector<const void*> keys(const Pattern& p) {
    std::vector<const void*> out;
    std::mt19937_64 random(7);
    for (std::size_t i = 0; i < p.count; ++i) {
        const std::uintptr_t a = p.stride ? p.base + i * p.stride : (random() & ~std::uintptr_t(7)) | 8;
        out.push_back(reinterpret_cast<const void*>(a));
    }
    return out;
}

class AddressTableTest : public ::testing::TestWithParam<Pattern> {};

TEST_P(AddressTableTest, SetAgreesWithStdSetThroughGrowthAndErasure) {
    const std::vector<const void*> all = keys(GetParam());
    AddressSet set;
    std::set<const void*> expected;
    for (const void* k : all) EXPECT_EQ(set.insert(k), expected.insert(k).second);
    for (const void* k : all) EXPECT_FALSE(set.insert(k));  // a second time: already there
    // Every other key out, then every third back in.
    for (std::size_t i = 0; i < all.size(); i += 2) EXPECT_EQ(set.erase(all[i]), expected.erase(all[i]) == 1);
    // Some of these keys were erased above and some are still present, so both results of insert
    // are met. With the three keys of "few", 0 and 2 go out and 0 comes back, leaving two.
    for (std::size_t i = 0; i < all.size(); i += 3) EXPECT_EQ(set.insert(all[i]), expected.insert(all[i]).second);
    EXPECT_EQ(set.size(), expected.size());
    for (const void* k : all) EXPECT_EQ(set.contains(k), expected.count(k) == 1) << k;
    EXPECT_FALSE(set.contains(nullptr));
}

TEST_P(AddressTableTest, MapKeepsTheFirstValueAndVisitsEveryEntryOnce) {
    const std::vector<const void*> all = keys(GetParam());
    AddressMap<std::uint32_t> map;
    std::map<const void*, std::uint32_t> expected;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto made = map.insert(all[i], static_cast<std::uint32_t>(i));
        // Requires the keys of a pattern to be distinct, while the set test would accept repeats.
        EXPECT_TRUE(made.second);
        expected.emplace(all[i], static_cast<std::uint32_t>(i));
        EXPECT_FALSE(map.insert(all[i], 0).second);  // found, left unchanged
    }
    for (std::size_t i = 1; i < all.size(); i += 2) {
        map.erase(all[i]);
        expected.erase(all[i]);
    }
    for (const void* k : all) {
        const std::uint32_t* v = map.find(k);
        auto e = expected.find(k);
        // Fatal because a value found for an erased key would make the line below read through
        // expected.end().
        ASSERT_EQ(v != nullptr, e != expected.end()) << k;
        if (v) {
            EXPECT_EQ(*v, e->second);
        }
    }
    std::size_t visits = 0;
    map.forEach([&](const void* k, std::uint32_t v) {
        ++visits;
        // at() throws for a key that was erased, so a stale entry can't pass unnoticed.
        EXPECT_EQ(expected.at(k), v);
    });
    EXPECT_EQ(visits, expected.size());
}

// A stride of 0 selects the random keys and ignores the base. The name becomes part of the test's
// name, so it must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(KeyPatterns, AddressTableTest,
                         ::testing::Values(Pattern{"dense8", 0x10000, 8, 5000}, Pattern{"objects32", 0x7f0000001000, 32, 5000},
                                           Pattern{"pages", 0x20000000, 4096, 3000}, Pattern{"megabytes", 0x100000, 1 << 20, 600},
                                           Pattern{"scattered", 0, 0, 5000}, Pattern{"few", 0x5000, 16, 3},
                                           Pattern{"pastFourfoldGrowth", 0x40000000, 48, 140000}),
                         [](const ::testing::TestParamInfo<Pattern>& info) { return info.param.name; });

}  // namespace
