// Writes the fuzz target's seed corpus: small valid graphs in both encodings.
//   g++ -std=c++17 -I. -Itests/persistence kit/*.cpp persistence/*.cpp tests/persistence/TestClasses.cpp \
//       tests/fuzz/make_corpus.cpp -o /tmp/make_corpus && /tmp/make_corpus tests/fuzz/corpus
#include <cstdio>
#include <sstream>
#include <string>

#include "TestClasses.h"
#include "kit/Kit.h"
#include "persistence/Persistence.h"

using namespace testclasses;

namespace {

// Saves in the stream encoding: saveObject fills a memory buffer, and the finished bytes then go
// to the file in one write.
void writeStream(const std::string& path, const RWCollectable& obj) {
    std::stringbuf buf(std::ios_base::out | std::ios_base::binary);
    BinaryOutStream s(&buf);
    obj.saveObject(s);
    std::string bytes = buf.str();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Saves in the file encoding; BinaryFile opens the path itself, so no buffer stands between.
void writeFile(const std::string& path, const RWCollectable& obj) {
    BinaryFile f(path.c_str(), "wb");
    obj.saveObject(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    registerTestClasses();

    TestNode root("world", 1.0f);
    root.controller = new TestNode("spin", 0.5f);
    root.add(new TestNode("child", 2.0f))->add(new TestNode("leaf", 3.0f));
    writeStream(dir + "/graph.stream", root);
    writeFile(dir + "/graph.file", root);

    // A list of nine entries that mixes collection classes, shared objects and a null, so that one
    // seed reaches many restore paths.
    RWOrdered list;
    auto* keys = new RWSortedVector();
    keys->insert(new TestKey(1.0f, 5.0f));
    keys->insert(new TestKey(0.5f, 6.0f));
    // One object reached four times: through set, through ids and twice directly from list. Its
    // record must therefore be shared, not repeated as separate objects.
    auto* named = new TestNamed(7);
    auto* set = new RWSet();
    set->insert(named);
    auto* slist = new RWSlistCollectables();
    slist->insert(new RWCollectable());
    auto* table = new RWHashTable();
    // The table holds the same key object as keys does, whichever one sorted first, not a copy.
    table->insert(keys->at(0));
    auto* ids = new RWIdentitySet();
    ids->insert(named);
    list.insert(keys);
    list.insert(named);
    list.insert(new TestNamed(8));
    list.insert(set);
    list.insert(slist);
    list.insert(table);
    list.insert(ids);
    // A null entry between real ones, so the list also carries an empty reference.
    list.insert(nullptr);
    list.insert(named);
    writeStream(dir + "/collections.stream", list);
    writeFile(dir + "/collections.file", list);

    // The smallest seeds differ by encoding: a bare object as a stream, the nil object as a file.
    RWCollectable plain;
    writeStream(dir + "/plain.stream", plain);
    writeFile(dir + "/nil.file", *nilCollectable());
    // The pieces are freed with the process.
    return 0;
}
