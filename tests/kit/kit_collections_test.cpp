/*
 * Exercises the kit's pointer collections, value containers, error classes and mutex, mostly with
 * elements ordered by one number. The collections hold addresses, so elements on the stack must
 * outlive every use through them, and tests that destroy contents put elements on the heap
 * instead. A helper flattens a collection to a vector of ints, so that one comparison checks order
 * and content together. The instance counter is shared by all tests in the program, so a check
 * that it is zero also needs every earlier test to have destroyed its elements.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "kit/Kit.h"
#include "persistence/RWCollectable.h"

namespace {

// An element ordered and hashed by a number; counts its instances.
class Num : public RWCollectable {
public:
    // Only the constructor below raises this, while the destructor lowers it; a copied Num would
    // lower it without having raised it.
    static int live;
    explicit Num(int v, int tag = 0) : v(v), tag(tag) { ++live; }
    ~Num() override { --live; }
    int v;
    int tag;  // tells equal elements apart
    // The cast is unchecked, so the argument must be a non-null Num. Comparing instead of
    // subtracting keeps the sign right even where the difference would overflow an int.
    int compare(const RWCollectable* o) const override {
        int w = static_cast<const Num*>(o)->v;
        return v < w ? -1 : (v > w ? 1 : 0);
    }
    bool isEqual(const RWCollectable* o) const override { return compare(o) == 0; }
    // Leaves the tag out, as compare does: equal elements must hash alike, or a hashed collection
    // would look for them in different buckets.
    std::uint32_t hash() const override { return static_cast<std::uint32_t>(v); }
};
int Num::live = 0;

// An element whose compare, hash and isEqual must never see a null argument or run on null.
class Strict : public Num {
public:
    using Num::Num;
    // EXPECT_NE records a failure but does not stop the call, so a null argument is still
    // dereferenced in Num::compare.
    int compare(const RWCollectable* o) const override {
        EXPECT_NE(o, nullptr);
        return Num::compare(o);
    }
    // Num::isEqual calls the virtual compare, so an equality test passes through Strict::compare
    // as well.
    bool isEqual(const RWCollectable* o) const override {
        EXPECT_NE(o, nullptr);
        return Num::isEqual(o);
    }
};

// Lists the elements in forEach order. A null element shows as -1, which is why the tests give
// their elements positive or zero values.
std::vector<int> values(const KitCollection& c) {
    std::vector<int> out;
    c.forEach([&](RWCollectable* e) { out.push_back(e ? static_cast<Num*>(e)->v : -1); });
    return out;
}

}  // namespace

TEST(RWOrdered, KeepsInsertionOrderAndIndexes) {
    Num a(1), b(2), c(3), b2(2, 1);
    RWOrdered o;
    EXPECT_EQ(o.capacity(), 64u);
    EXPECT_TRUE(o.isEmpty());
    o.insert(&a);
    o.append(&c);
    // Position 1 lies between a and c, so c moves up to 2; the prepend that follows shifts all
    // three by one.
    o.insertAt(1, &b);
    o.prepend(nullptr);  // null elements are kept
    EXPECT_EQ(values(o), (std::vector<int>{-1, 1, 2, 3}));
    EXPECT_EQ(o.entries(), 4u);
    EXPECT_EQ(o[2], &b);
    EXPECT_EQ(o.first(), nullptr);
    EXPECT_EQ(o.last(), &c);
    EXPECT_EQ(o.index(&b2), 2u);  // by isEqual
    EXPECT_EQ(o.find(&b2), &b);
    // Null can be searched for here and is found at its place, whereas the sorted vector gives
    // npos for it.
    EXPECT_EQ(o.index(nullptr), 0u);
    EXPECT_EQ(o.occurrencesOf(&b2), 1u);
    EXPECT_THROW(o.at(4), RWBoundsErr);
    EXPECT_THROW(o.insertAt(6, &a), RWBoundsErr);
    EXPECT_THROW(o.removeAt(9), RWBoundsErr);
    EXPECT_EQ(o.removeAt(0), nullptr);
    EXPECT_EQ(o.remove(&b2), &b);
    EXPECT_EQ(values(o), (std::vector<int>{1, 3}));
    // Indexing gives a writable slot: b takes the place of c, which is simply no longer held.
    o[1] = &b;
    std::vector<RWCollectable*> seen(o.begin(), o.end());
    EXPECT_EQ(seen, (std::vector<RWCollectable*>{&a, &b}));
    // Starts before the first element: each call steps forward and returns the element there,
    // while key() returns the current one without moving. Null signals the end, so a loop that
    // stops on null would also stop at a null element.
    RWOrderedIterator it(o);
    EXPECT_EQ(it(), &a);
    EXPECT_EQ(it.key(), &a);
    EXPECT_EQ(it(), &b);
    EXPECT_EQ(it(), nullptr);
    EXPECT_TRUE(it.atEnd());
    // Trims the room from 64 to the two elements held.
    o.resize(o.entries());
    EXPECT_EQ(o.capacity(), 2u);
    o.clear();
    EXPECT_TRUE(o.isEmpty());
}

// The tags follow the insertion order 5, 1, 5, 3, 5, so the three fives must end up with tags 0, 2
// and 4.
TEST(RWSortedVector, InsertsAfterEqualElementsAndFinds) {
    Num a(5, 0), b(1, 1), c(5, 2), d(3, 3), e(5, 4);
    RWSortedVector v;
    for (Num* n : {&a, &b, &c, &d, &e}) EXPECT_EQ(v.insert(n), n);
    EXPECT_EQ(values(v), (std::vector<int>{1, 3, 5, 5, 5}));
    // Equal elements keep their insertion order.
    EXPECT_EQ(static_cast<Num*>(v[2])->tag, 0);
    EXPECT_EQ(static_cast<Num*>(v[3])->tag, 2);
    EXPECT_EQ(static_cast<Num*>(v[4])->tag, 4);
    Num key(5);
    // With the values 1, 3, 5, 5, 5 a search must give the first of the equal run, position 2, and
    // not just any match.
    EXPECT_EQ(v.index(&key), 2u);
    EXPECT_EQ(v.occurrencesOf(&key), 3u);
    Num missing(4);
    EXPECT_EQ(v.index(&missing), KitCollection::npos);
    EXPECT_EQ(v.find(&missing), nullptr);
    // Removal also takes the first equal element, a with tag 0, leaving 1, 3, 5, 5; removing
    // position 0 then takes b.
    EXPECT_EQ(v.remove(&key), &a);
    EXPECT_EQ(v.removeAt(0), &b);
    EXPECT_EQ(values(v), (std::vector<int>{3, 5, 5}));
    EXPECT_THROW(v.at(3), RWBoundsErr);
}

TEST(SortedAndHashedCollections, NullElementsNeverReachCompareHashOrIsEqual) {
    Strict a(2), b(1);
    RWSortedVector v;
    v.insert(&a);
    // A null is refused rather than stored: insert returns null and the contents stay as they
    // were.
    EXPECT_EQ(v.insert(nullptr), nullptr);
    v.insert(&b);
    EXPECT_EQ(values(v), (std::vector<int>{1, 2}));
    EXPECT_EQ(v.index(nullptr), KitCollection::npos);

    RWSet set;
    RWHashTable table;
    RWIdentitySet ids;
    // Runs through the base class, since all three must treat null alike: not stored, not found,
    // not counted.
    for (KitCollection* c : std::vector<KitCollection*>{&set, &table, &ids}) {
        c->insert(&a);
        EXPECT_EQ(c->insert(nullptr), nullptr);
        EXPECT_EQ(c->entries(), 1u);
        EXPECT_EQ(c->find(nullptr), nullptr);
        EXPECT_EQ(c->remove(nullptr), nullptr);
        EXPECT_EQ(c->occurrencesOf(nullptr), 0u);
    }
}

TEST(HashedCollections, SetKeepsFirstEqualElementTableKeepsBoth) {
    Num a(7, 0), b(7, 1), c(8);
    RWSet set;
    EXPECT_EQ(set.insert(&a), &a);
    EXPECT_EQ(set.insert(&b), &a);  // the element already held
    EXPECT_EQ(set.entries(), 1u);
    EXPECT_EQ(set.find(&b), &a);

    RWHashTable table;
    table.insert(&a);
    table.insert(&b);
    table.insert(&c);
    EXPECT_EQ(table.entries(), 3u);
    EXPECT_EQ(table.occurrencesOf(&a), 2u);
    EXPECT_EQ(table.remove(&b), &a);  // the first equal one
    EXPECT_EQ(table.entries(), 2u);

    RWIdentitySet ids;
    EXPECT_EQ(ids.insert(&a), &a);
    EXPECT_EQ(ids.insert(&b), &b);  // equal but not the same object
    // Inserting the same object again returns it without adding an entry, so the count stays at 2.
    EXPECT_EQ(ids.insert(&a), &a);
    EXPECT_EQ(ids.entries(), 2u);
    EXPECT_EQ(ids.find(&b), &b);
}

TEST(HashedCollections, GrowAndIterateEveryElement) {
    std::vector<Num*> nums;
    // Four buckets for 500 elements, so that the table has to grow and move its elements while it
    // is being filled.
    RWSet set(4);
    for (int i = 0; i < 500; ++i) {
        // Allocated with new because clearAndDestroy deletes them below; after that the pointers
        // in nums dangle and must not be used.
        nums.push_back(new Num(i));
        set.insert(nums.back());
    }
    EXPECT_EQ(set.entries(), 500u);
    EXPECT_GT(set.buckets(), 4u);
    std::size_t n = 0;
    for (RWCollectable* e : set) {
        // Finding each element through its hash shows that it still sits in the right bucket after
        // growing.
        EXPECT_EQ(set.find(e), e);
        ++n;
    }
    EXPECT_EQ(n, 500u);
    set.clearAndDestroy();
    EXPECT_EQ(Num::live, 0);
}

TEST(RWSlistCollectables, ListOperations) {
    Num a(1), b(2), c(3);
    RWSlistCollectables l;
    l.insert(&b);
    l.prepend(&a);
    l.append(&c);
    // A position equal to the count, here 3, is allowed and appends.
    l.insertAt(3, nullptr);
    EXPECT_EQ(values(l), (std::vector<int>{1, 2, 3, -1}));
    EXPECT_EQ(l.at(1), &b);
    EXPECT_EQ(l.index(&c), 2u);
    // Unlike first(), get() takes the element out, leaving 2, 3 and the null.
    EXPECT_EQ(l.get(), &a);
    // The null returned here is the stored element, not a sign of an empty list; b and c remain.
    EXPECT_EQ(l.removeLast(), nullptr);
    EXPECT_EQ(l.first(), &b);
    EXPECT_EQ(l.last(), &c);
    EXPECT_THROW(l.at(2), RWBoundsErr);
    EXPECT_EQ(l.remove(&b), &b);
    EXPECT_EQ(l.entries(), 1u);
}

TEST(KitCollection, ClearAndDestroyDeletesEachElementOnce) {
    auto* shared = new Num(1);
    auto* other = new Num(2);
    auto* inner = new RWOrdered();
    RWOrdered o;
    o.insert(shared);
    o.insert(other);
    o.insert(shared);  // held twice
    o.insert(nullptr);
    o.insert(inner);
    inner->insert(inner);  // a collection holding itself is not deleted by itself
    // The inner collection is not a Num, so only shared and other count. Deleting shared twice
    // would take the counter below zero.
    EXPECT_EQ(Num::live, 2);
    o.clearAndDestroy();
    EXPECT_EQ(Num::live, 0);
    EXPECT_TRUE(o.isEmpty());

    RWSlistCollectables l;
    l.insert(new Num(3));
    l.removeAndDestroy(l.first());
    EXPECT_EQ(Num::live, 0);
}

TEST(KitValueContainers, ListAndVectorOfValues) {
    KitList<KitString> list;
    list.append("a.tnt");
    list.append("b.tnt");
    list.prepend("0.tnt");
    EXPECT_EQ(list.entries(), 3u);
    EXPECT_EQ(list[1], "a.tnt");
    EXPECT_EQ(list.index("b.tnt"), 2u);
    EXPECT_EQ(list.removeAt(0), "0.tnt");
    EXPECT_THROW(list.at(2), RWBoundsErr);
    std::vector<KitString> seen(list.begin(), list.end());
    EXPECT_EQ(seen.size(), 2u);

    // The 10 is room, not a count: the vector starts empty, so index 2 is out of range after two
    // appends.
    KitValVector<int> v(10);
    v.append(4);
    v.append(5);
    EXPECT_EQ(v[1], 5);
    EXPECT_THROW(v[2], RWBoundsErr);
    EXPECT_EQ(v.removeAt(0), 4);
    EXPECT_EQ(v.entries(), 1u);
}

TEST(KitErrors, Family) {
    // EXPECT_THROW also accepts classes derived from the one named, so each line checks a base
    // class relation.
    EXPECT_THROW(throw RWBoundsErr(), RWInternalErr);
    EXPECT_THROW(throw RWFileErr(), RWExternalErr);
    EXPECT_THROW(throw RWStreamErr(), RWExternalErr);
    EXPECT_THROW(throw RWxalloc(), RWxmsg);
    EXPECT_THROW(throw RWInternalErr(), RWxmsg);
    EXPECT_STREQ(RWInternalErr().why(), "");
    EXPECT_STREQ(RWExternalErr("bad magic").what(), "bad magic");
}

TEST(KitMutex, GuardLocksAndReleases) {
    KitMutex m;
    // Tries from a second thread, because a try by the holder itself would prove nothing if the
    // mutex lets its holder in again. A successful try is released on the thread that made it, and
    // the join makes got readable without a race.
    auto tryFromOtherThread = [&] {
        bool got = false;
        std::thread t([&] {
            got = m.tryAcquire();
            if (got) m.release();
        });
        t.join();
        return got;
    };
    {
        KitMutexLock lock(m);
        EXPECT_FALSE(tryFromOtherThread());
    }
    EXPECT_TRUE(tryFromOtherThread());
}

TEST(KitCollection, RemoveWhereAsksEachElementOnceAndKeepsTheOrderOfTheRest) {
    Num n1(1), n2(2), n3(3), n4(4), n5(5);
    using Make = KitCollection* (*)();
    const struct {
        const char* name;
        Make make;
    } kinds[] = {
        {"RWOrdered", [] { return static_cast<KitCollection*>(new RWOrdered()); }},
        {"RWSortedVector", [] { return static_cast<KitCollection*>(new RWSortedVector()); }},
        {"RWSlistCollectables", [] { return static_cast<KitCollection*>(new RWSlistCollectables()); }},
        {"RWHashTable", [] { return static_cast<KitCollection*>(new RWHashTable(2)); }},
        {"RWSet", [] { return static_cast<KitCollection*>(new RWSet(2)); }},
        {"RWIdentitySet", [] { return static_cast<KitCollection*>(new RWIdentitySet(2)); }},
    };
    auto v = [](RWCollectable* e) { return static_cast<Num*>(e)->v; };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<KitCollection> c(kind.make());
        for (Num* n : {&n3, &n1, &n4, &n5, &n2}) c->insert(n);
        // Read back from the collection because the order depends on the kind: 3, 1, 4, 5, 2 in
        // the ordered one, 1 to 5 in the sorted one, and whatever the buckets give in the hashed
        // ones.
        const std::vector<int> before = values(*c);
        std::vector<int> asked;
        EXPECT_EQ(c->removeIf([&](RWCollectable* e) {
            asked.push_back(v(e));
            return v(e) % 2 == 1;
        }),
                  3u);
        EXPECT_EQ(asked, before);
        std::vector<int> evens;
        for (int x : before)
            if (x % 2 == 0) evens.push_back(x);
        EXPECT_EQ(values(*c), evens);
        EXPECT_EQ(c->entries(), 2u);

        // A test that throws keeps the element it threw for and every element after it.
        for (Num* n : {&n1, &n3, &n5}) c->insert(n);
        // In RWOrdered this is 4, 2, 1, 3, 5. The test accepts 4 and 2 and throws on 1, so 1, 3, 5
        // must remain, which is the list from its third entry on.
        const std::vector<int> all = values(*c);
        std::size_t seen = 0;
        EXPECT_THROW(c->removeIf([&](RWCollectable*) -> bool {
            if (++seen == 3) throw RWInternalErr();
            return true;
        }),
                     RWInternalErr);
        EXPECT_EQ(values(*c), std::vector<int>(all.begin() + 2, all.end()));
        EXPECT_EQ(c->entries(), all.size() - 2);
    }
}

TEST(KitSequence, StorageIsTakenWithTheFirstElement) {
    Num a(1), b(2);
    RWOrdered o(10);
    EXPECT_EQ(o.capacity(), 10u);
    // The capacity asked for is only remembered until an element arrives, so it can be 10 while
    // there is no storage.
    EXPECT_EQ(o.data(), nullptr);  // nothing allocated while empty
    o.insert(&a);
    EXPECT_NE(o.data(), nullptr);
    EXPECT_EQ(o.capacity(), 10u);

    const RWOrdered copy(o);  // exactly the elements' room
    EXPECT_EQ(copy.capacity(), 1u);
    const RWOrdered empty(10);
    const RWOrdered emptyCopy(empty);
    EXPECT_EQ(emptyCopy.capacity(), 0u);
    RWOrdered target(8);
    // Assignment differs from copy construction: the target keeps its room for 8 although it
    // receives a single element.
    target = o;  // the room it had stays
    EXPECT_EQ(target.capacity(), 8u);
    EXPECT_EQ(values(target), (std::vector<int>{1}));

    RWOrdered trimmed(5);
    trimmed.resize(0);
    EXPECT_EQ(trimmed.capacity(), 0u);
    // Resizing an empty collection changes only the remembered room; the insert below then
    // allocates for 7.
    trimmed.resize(7);
    EXPECT_EQ(trimmed.capacity(), 7u);
    EXPECT_EQ(trimmed.data(), nullptr);
    trimmed.insertAt(0, &b);
    EXPECT_EQ(trimmed.capacity(), 7u);

    RWSortedVector v(4);
    EXPECT_EQ(v.insert(&b), &b);
    EXPECT_EQ(v.insert(&a), &a);
    EXPECT_EQ(values(v), (std::vector<int>{1, 2}));
    EXPECT_EQ(v.capacity(), 4u);
}
