/*
 * Pins down the bytes that strings, keys and collections are stored as, in the stream encoding and
 * the file encoding, and checks what comes back from them. Input is either written out byte by
 * byte or made by saving a live collection and then patching its class id or count. The restore
 * calls read it through the In and FileIn wrappers, and the tests look at both the restored object
 * and the state of the input. Damaged, truncated and oddly ordered data is covered as well as
 * clean round trips. Restored elements are heap objects that the collections do not delete by
 * themselves, so tests free them with clearAndDestroy.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "TestClasses.h"
#include "TestSupport.h"
#include "kit/Kit.h"

using namespace testclasses;
using testsupport::Bytes;
using testsupport::FileIn;
using testsupport::In;
using testsupport::TempFile;

namespace {

class StoredForms : public ::testing::Test {
protected:
    // restoreObject without a target creates objects by their stored class id, and so do the
    // elements of a collection, so the classes must be registered before each test.
    void SetUp() override { registerTestClasses(); }
};

}  // namespace

TEST_F(StoredForms, StringBytesInBothEncodings) {
    struct Case {
        KitString s;
        Bytes stream;
        Bytes file;
        Bytes uncounted;  // a stream whose countedStrings flag is clear
    };
    // A stream stores the length twice and a file once, as four little-endian bytes each. "abc"
    // takes 4 + 4 + 3 = 11 bytes in a stream and 4 + 3 = 7 in a file; with countedStrings clear
    // the stream bytes equal the file bytes.
    const Case cases[] = {
        {"", Bytes{0, 0, 0, 0, 0, 0, 0, 0}, Bytes{0, 0, 0, 0}, Bytes{0, 0, 0, 0}},
        {"abc", Bytes{3, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'}, Bytes{3, 0, 0, 0, 'a', 'b', 'c'},
         Bytes{3, 0, 0, 0, 'a', 'b', 'c'}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(testsupport::streamBytes([&](VirtualOutStream& s) { c.s.saveContents(s); }), c.stream);
        EXPECT_EQ(testsupport::streamBytes([&](VirtualOutStream& s) {
                      s.countedStrings = 0;
                      c.s.saveContents(s);
                  }),
                  c.uncounted);
        {
            In raw(c.uncounted);
            // Reader and writer must agree on the flag: with it set, the reader would take the
            // characters for a second length.
            raw.s.countedStrings = 0;
            // Starts non-empty so that the "" case shows that restoring replaces the old text.
            KitString back("old");
            back.restoreContents(raw.s);
            EXPECT_EQ(back, c.s);
            EXPECT_TRUE(raw.s.good());
            EXPECT_EQ(raw.s.bytesLeft(), 0u);
        }
        EXPECT_EQ(testsupport::fileBytes([&](BinaryFile& f) { c.s.saveContents(f); }), c.file);
        // storedSize describes the file form, with its single length, not the longer stream form.
        EXPECT_EQ(c.s.storedSize(), c.file.size());
        KitString back("old");
        In in(c.stream);
        back.restoreContents(in.s);
        EXPECT_EQ(back, c.s);
        EXPECT_TRUE(in.s.good());
        KitString fromFile("old");
        FileIn f(c.file);
        fromFile.restoreContents(f.f);
        EXPECT_EQ(fromFile, c.s);
    }
}

// The outer length fixes the length of the result and the inner one says how many body bytes
// follow. The two differ here in both directions.
TEST_F(StoredForms, StreamStringWithDifferentInnerLength) {
    {
        // Outer 3, inner 5: the first three bytes, the rest skipped, fail set.
        In in(Bytes{3, 0, 0, 0, 5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'});
        KitString s;
        s.restoreContents(in.s);
        EXPECT_EQ(s, "abc");
        EXPECT_EQ(in.s.rdstate(), 2);
        // The surplus 'd' and 'e' are consumed too, so that a following item would be read from
        // its proper start.
        EXPECT_EQ(in.s.bytesLeft(), 0u);
    }
    {
        // Outer 4, inner 2: length 4, the body first, zeros after it.
        In in(Bytes{4, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'});
        KitString s;
        s.restoreContents(in.s);
        // The explicit length 4 is needed, since a plain literal would end at the first zero and
        // compare as "ab".
        EXPECT_EQ(s, KitString("ab\0\0", 4));
        EXPECT_TRUE(in.s.good());
    }
}

// A length is not to be believed before the data bears it out: on failure the target keeps its old
// text and the input reports the problem. For 0xFFFFFFFF, n + 1 wraps to 0 in 32 bits, which would
// make a far too small buffer look sufficient.
TEST_F(StoredForms, DamagedStringLengthsLeaveTheStringAlone) {
    const Bytes streams[] = {
        Bytes{3, 0},                                           // length short
        Bytes{0xFF, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0, 'a'},        // n + 1 would overflow
        Bytes{0x00, 0x00, 0x00, 0x40, 0, 0, 0, 0x40, 'a', 'b'},  // far beyond the data
    };
    for (const Bytes& b : streams) {
        In in(b);
        KitString s("keep");
        s.restoreContents(in.s);
        EXPECT_EQ(s, "keep");
        EXPECT_FALSE(in.s.good());
    }
    // In turn: a length cut after two bytes, a huge length with one byte behind it, and a length
    // of 5 with two bytes behind it.
    const Bytes files[] = {Bytes{3, 0}, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'a'}, Bytes{5, 0, 0, 0, 'a', 'b'}};
    for (const Bytes& b : files) {
        FileIn f(b);
        KitString s("keep");
        s.restoreContents(f.f);
        EXPECT_EQ(s, "keep");
        EXPECT_TRUE(f.f.atEnd() || f.f.hasError());
    }
}

TEST_F(StoredForms, EmptyOrderedRecord) {
    RWOrdered o;
    // A stream record is 0x3A, the class id with its low byte first (0x8028 as 0x28, 0x80), 0x7B,
    // the contents and 0x7D. The contents of an empty collection are a four-byte count of 0.
    EXPECT_EQ(testsupport::streamBytes(o), (Bytes{0x3A, 0x28, 0x80, 0x7B, 0, 0, 0, 0, 0x7D}));
    // The file record has a six-byte header, with the id at offset 4, and no closing byte.
    EXPECT_EQ(testsupport::fileBytes(o), (Bytes{0x88, 0x88, 0, 0, 0x28, 0x80, 0, 0, 0, 0}));
    // Counts the contents without the header: 10 - 6 = 4.
    EXPECT_EQ(o.storedSize(), 4u);
}

TEST_F(StoredForms, OneObjectTwiceIsARecordAndAReference) {
    TestKey k(1.0f, 2.0f);
    RWOrdered o;
    o.insert(&k);
    o.insert(&k);
    // The first insert gives a full record of class 0x0471 ending in the floats 1.0 (0x3F800000)
    // and 2.0 (0x40000000). The second gives 0x40 and the number 2: objects are numbered from 1 as
    // they are written, the collection being 1 and the key 2.
    const Bytes expected = {0x3A, 0x28, 0x80, 0x7B, 2,    0,    0, 0, 0x3A, 0x71, 0x04, 0x7B, 100, 0, 0, 0, 0, 0,
                            0x80, 0x3F, 0,    0,    0,    0x40, 0x7D, 0x40, 2, 0,    0,    0,    0x7D};
    EXPECT_EQ(testsupport::streamBytes(o), expected) << testsupport::hex(testsupport::streamBytes(o));
    In in(expected);
    RWOrdered back;
    restoreObject(in.s, &back);
    ASSERT_EQ(back.entries(), 2u);
    // Pointer equality: the reference must lead to the object already read, not to a second copy.
    EXPECT_EQ(back[0], back[1]);
    EXPECT_EQ(static_cast<TestKey*>(back[0])->value, 2.0f);
    // Both entries are the same key, so it has to be deleted once, not once per entry. The
    // collection o is not cleared this way because its key is a local.
    back.clearAndDestroy();
}

TEST_F(StoredForms, EveryCollectionRoundTripsInBothEncodings) {
    using Make = std::function<KitCollection*()>;
    const struct {
        const char* name;
        Make make;
        bool keepsNull;
    } kinds[] = {
        {"RWOrdered", [] { return new RWOrdered(); }, true},
        {"RWSortedVector", [] { return new RWSortedVector(); }, false},
        {"RWSet", [] { return new RWSet(); }, false},
        {"RWIdentitySet", [] { return new RWIdentitySet(); }, false},
        {"RWHashTable", [] { return new RWHashTable(); }, false},
        {"RWSlistCollectables", [] { return new RWSlistCollectables(); }, true},
    };
    for (const auto& kind : kinds) {
        std::unique_ptr<KitCollection> c(kind.make());
        // Inserted out of time order so that sorted and insertion order differ, and with distinct
        // times so that no set drops a key as a duplicate.
        for (float t : {3.0f, 1.0f, 2.0f}) c->insert(new TestKey(t, t * 10));
        c->insert(nullptr);
        const std::size_t n = c->entries();
        // Three keys, plus the null where the kind keeps it.
        EXPECT_EQ(n, kind.keepsNull ? 4u : 3u) << kind.name;
        Bytes file = testsupport::fileBytes(*c);
        EXPECT_EQ(c->recordSize(), file.size()) << kind.name;
        // The record size less the six header bytes.
        EXPECT_EQ(c->storedSize(), file.size() - 6) << kind.name;
        Bytes stream = testsupport::streamBytes(*c);

        for (int encoding = 0; encoding < 2; ++encoding) {
            std::unique_ptr<RWCollectable> back;
            if (encoding == 0) {
                In in(stream);
                back.reset(restoreObject(in.s));
                EXPECT_TRUE(in.s.good()) << kind.name;
            } else {
                FileIn in(file);
                back.reset(restoreObject(in.f));
                // The end-of-file state appears after a read past the last byte, so this shows
                // that the restore read no more than the record.
                EXPECT_FALSE(in.f.atEnd() || in.f.hasError()) << kind.name;
            }
            auto* bc = dynamic_cast<KitCollection*>(back.get());
            ASSERT_NE(bc, nullptr) << kind.name;
            EXPECT_EQ(bc->classId(), c->classId());
            EXPECT_EQ(bc->entries(), n) << kind.name;
            // Same order as the original's iteration order.
            std::vector<float> a, b;
            // A null entry is shown as -1, which no key here has as its time.
            c->forEach([&](RWCollectable* e) { a.push_back(e ? static_cast<TestKey*>(e)->time : -1); });
            bc->forEach([&](RWCollectable* e) { b.push_back(e ? static_cast<TestKey*>(e)->time : -1); });
            // The restored keys have new addresses, so no order is expected of an identity set;
            // its entry count is still checked above.
            if (c->classId() != ClassIds::IdentitySet) {
                EXPECT_EQ(a, b) << kind.name;
            }
            // The unique_ptr frees the collection itself but not its elements, and each encoding
            // has made its own set of keys.
            bc->clearAndDestroy();
        }
        c->clearAndDestroy();
    }
}

TEST_F(StoredForms, SortedVectorComesBackSortedWhateverTheStoredOrder) {
    RWOrdered unsorted;  // written in this order, read as a sorted vector
    float order = 0;
    // Each key's value is its insertion position, which tells the two keys at 0.5 apart: they are
    // 1 and 3.
    for (float t : {2.0f, 0.5f, 1.0f, 0.5f}) unsorted.insert(new TestKey(t, order++));
    Bytes b = testsupport::streamBytes(unsorted);
    // 0x8028 and 0x804A differ in the low byte alone, which is stored first, right after the
    // opening 0x3A.
    b[1] = 0x4A;  // the record's class id becomes RWSortedVector
    In in(b);
    std::unique_ptr<RWCollectable> back(restoreObject(in.s));
    auto* v = dynamic_cast<RWSortedVector*>(back.get());
    ASSERT_NE(v, nullptr);
    std::vector<float> times;
    for (RWCollectable* e : *v) times.push_back(static_cast<TestKey*>(e)->time);
    EXPECT_EQ(times, (std::vector<float>{0.5f, 0.5f, 1.0f, 2.0f}));
    // Equal keys keep their stored order.
    EXPECT_EQ(static_cast<TestKey*>((*v)[0])->value, 1.0f);
    EXPECT_EQ(static_cast<TestKey*>((*v)[1])->value, 3.0f);
    v->clearAndDestroy();
    unsorted.clearAndDestroy();
}

namespace {

// The values (stored positions) of the keys in v, in v's order.
std::vector<float> keyValues(const KitSequence& v) {
    std::vector<float> out;
    for (RWCollectable* e : v) out.push_back(static_cast<TestKey*>(e)->value);
    return out;
}

// Bytes of keys stored in the given time order (each key's value is its position) as a sorted
// vector record in either encoding.
Bytes sortedVectorBytes(const std::vector<float>& times, bool file) {
    RWOrdered stored;
    for (std::size_t i = 0; i < times.size(); ++i) stored.insert(new TestKey(times[i], static_cast<float>(i)));
    Bytes b = file ? testsupport::fileBytes(stored) : testsupport::streamBytes(stored);
    // The id's low byte follows four header bytes in a file and one opening byte in a stream.
    b[file ? 4 : 1] = 0x4A;  // the record's class id becomes RWSortedVector
    // The bytes hold the keys' data, not pointers, so the keys can go before the bytes are used.
    stored.clearAndDestroy();
    return b;
}

}  // namespace

TEST_F(StoredForms, SortedVectorRestoreGivesTheOrderOfInsertingOneByOne) {
    // Keys whose times compare equal (the same time, or times less than the keys' 0.01 s step
    // apart) keep their stored order; otherwise the keys come back sorted by time.
    std::vector<float> descending, shuffled;
    for (int i = 300; i > 0; --i) descending.push_back(static_cast<float>(i) * 0.25f);
    // A fixed seed and wrapping unsigned arithmetic give the same sequence on each run. The result
    // mod 50, times 0.5, lies between 0 and 24.5, so 1000 keys share at most 50 times.
    std::uint32_t x = 12345;
    for (int i = 0; i < 1000; ++i) {
        x = x * 1103515245u + 12345u;
        shuffled.push_back(static_cast<float>((x >> 16) % 50) * 0.5f);  // many repeats
    }
    const struct {
        const char* name;
        std::vector<float> times;
    } orders[] = {
        {"ascending", {0.5f, 1.0f, 1.0f, 2.0f, 3.0f}},
        {"descending", descending},
        {"all equal", {4.0f, 4.0f, 4.0f, 4.0f}},
        {"zigzag", {3.0f, 1.0f, 3.0f, 0.0f, 2.0f, 1.0f, 3.0f}},
        {"closer than the step", {1.0f, 1.004f, 0.998f, 0.5f, 1.002f}},
        {"shuffled with repeats", shuffled},
        {"one", {1.0f}},
        {"none", {}},
    };
    // Insertion one by one is the reference result; the restored vector must match it even if it
    // gets there another way.
    for (const auto& o : orders) {
        for (bool file : {false, true}) {
            SCOPED_TRACE(testing::Message() << o.name << (file ? " file" : " stream"));
            const Bytes b = sortedVectorBytes(o.times, file);
            RWSortedVector back;
            if (file) {
                FileIn in(b);
                restoreObject(in.f, &back);
                EXPECT_FALSE(in.f.atEnd() || in.f.hasError());
            } else {
                In in(b);
                restoreObject(in.s, &back);
                EXPECT_TRUE(in.s.good());
            }
            RWSortedVector oneByOne;
            std::vector<TestKey> keys;
            keys.reserve(o.times.size());
            // Addresses are taken in the next loop, once keys has stopped growing, so that no
            // reallocation can leave oneByOne with dangling pointers.
            for (std::size_t i = 0; i < o.times.size(); ++i) keys.emplace_back(o.times[i], static_cast<float>(i));
            for (TestKey& k : keys) oneByOne.insert(&k);
            // Comparing positions instead of times also reveals equal keys that changed places.
            EXPECT_EQ(keyValues(back), keyValues(oneByOne));
            // Frees the restored keys. The ones in oneByOne belong to the vector keys and must not
            // be destroyed through the collection.
            back.clearAndDestroy();
        }
    }
}

TEST_F(StoredForms, SortedVectorKeepsEveryKeyWhateverItsTimes) {
    // NaN times compare equal to everything: no order to speak of, but every key stays.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Bytes b = sortedVectorBytes({2.0f, nan, 1.0f, nan, 0.5f}, false);
    In in(b);
    RWSortedVector back;
    restoreObject(in.s, &back);
    std::vector<float> values = keyValues(back);
    // Sorts the positions, which are ordinary numbers, so that the check is about which keys are
    // present and not about their order.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<float>{0, 1, 2, 3, 4}));
    back.clearAndDestroy();
}

TEST_F(StoredForms, SortedVectorLeftByAnExceptionHoldsTheKeysReadSorted) {
    Bytes b = sortedVectorBytes({3.0f, 1.0f, 2.0f}, false);
    // Byte 4 is the low byte of the count, which was 3.
    b[4] = 4;  // a fourth element: a record of a class that is not registered
    const Bytes unknown = {0x3A, 0x6C, 0x04, 0x7B};
    // Goes in before the closing 0x7D, so it is read as the fourth element after three good keys.
    b.insert(b.end() - 1, unknown.begin(), unknown.end());
    In in(b);
    RWSortedVector back;
    EXPECT_THROW(restoreObject(in.s, &back), RWInternalErr);
    // Times 3, 1, 2 have the values 0, 1, 2, so time order gives 1, 2, 0. The keys must therefore
    // be put in order even when the restore is left by an exception.
    EXPECT_EQ(keyValues(back), (std::vector<float>{1, 2, 0}));
    back.clearAndDestroy();
}

TEST_F(StoredForms, CollectionsThatEndEarly) {
    const Bytes countThenEnd = {0x88, 0x88, 0, 0, 0x28, 0x80, 5, 0, 0, 0};
    const Bytes noCount = {0x88, 0x88, 0, 0, 0x28, 0x80, 5, 0};
    {
        FileIn f(countThenEnd);
        RWOrdered o;
        restoreObject(f.f, &o);
        // The count says 5, but the loop stops after the first element that cannot be read, and
        // that one still leaves an entry.
        ASSERT_EQ(o.entries(), 1u);  // the failed element, null
        EXPECT_EQ(o[0], nullptr);
        EXPECT_TRUE(f.f.atEnd());
    }
    {
        Bytes b = countThenEnd;
        b[5] = 0x80;
        b[4] = 0x4A;  // RWSortedVector: the null element is not kept
        FileIn f(b);
        RWSortedVector v;
        restoreObject(f.f, &v);
        EXPECT_TRUE(v.isEmpty());
    }
    {
        FileIn f(noCount);
        RWOrdered o;
        // An old entry that must be gone afterwards: the collection is emptied even though its
        // count cannot be read.
        o.insert(nullptr);
        restoreObject(f.f, &o);
        EXPECT_TRUE(o.isEmpty());
    }
    {
        // A huge count on three nil references: the loop ends with the data.
        In in(Bytes{0x3A, 0x28, 0x80, 0x7B, 0xFF, 0xFF, 0xFF, 0xFF, 0x40, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0x40, 0, 0, 0, 0});
        RWOrdered o;
        restoreObject(in.s, &o);
        // Three nil references and the failed fourth read. The number of entries follows the data,
        // not the count of 4294967295.
        EXPECT_EQ(o.entries(), 4u);
        EXPECT_FALSE(in.s.good());
    }
}

TEST_F(StoredForms, NilElementIsANullEntry) {
    // The first element is 0x40 with number 0, the nil reference; the second is a plain
    // RWCollectable record with nothing between 0x7B and 0x7D.
    const Bytes b = {0x3A, 0x28, 0x80, 0x7B, 2, 0, 0, 0, 0x40, 0, 0, 0, 0, 0x3A, 0x07, 0x80, 0x7B, 0x7D, 0x7D};
    {
        In in(b);
        RWOrdered o;
        restoreObject(in.s, &o);
        // A stored nil is valid data, so the stream stays good, unlike the null entry left by a
        // failed read.
        EXPECT_TRUE(in.s.good());
        ASSERT_EQ(o.entries(), 2u);
        EXPECT_EQ(o[0], nullptr);
        o.clearAndDestroy();
    }
    {
        Bytes sorted = b;
        sorted[1] = 0x4A;
        In in(sorted);
        RWSortedVector v;
        restoreObject(in.s, &v);
        EXPECT_TRUE(in.s.good());
        EXPECT_EQ(v.entries(), 1u);  // the null never reaches compare
        v.clearAndDestroy();
    }
}
