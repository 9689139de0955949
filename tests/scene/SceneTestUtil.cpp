/*
 * Builds, saves and restores scene records in two encodings, a stream form and a file form, and
 * judges how restores cope with damage. Bytes lays out expected records by hand, while save
 * produces real ones from objects. The restore functions take such bytes back, either into a given
 * target or into a new object; the file form goes through a short-lived scratch file, because
 * BinaryFile works on a path. restoreDamaged ties these together: it saves what a damaged record
 * gave and compares that with a second reading or with the undamaged result.
 */
#include "SceneTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "tests/support/ScratchFolder.h"
#include "tests/support/WholeFile.h"

namespace scenetest {

const char* encName(Enc e) { return e == Enc::Stream ? "stream" : "file"; }

Bytes& Bytes::u8(std::uint8_t v) {
    b_.push_back(static_cast<char>(v));
    return *this;
}
// Low byte first, whatever the byte order of the machine: 0x8028 becomes 28 80. u32 does the same
// with four bytes.
Bytes& Bytes::u16(std::uint16_t v) {
    u8(v & 0xFF);
    return u8(v >> 8);
}
Bytes& Bytes::u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) u8((v >> (8 * i)) & 0xFF);
    return *this;
}
Bytes& Bytes::i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
// Stores the bit pattern, not a converted number: -1.0f is 0xBF800000 and is written as 00 00 80
// BF.
Bytes& Bytes::f32(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    return u32(u);
}
Bytes& Bytes::raw(const std::string& s) {
    b_ += s;
    return *this;
}
// The stream form writes the length twice, the file form once, and neither adds a terminator.
// "obj" takes 11 bytes in a stream and 7 in a file.
Bytes& Bytes::kstr(const std::string& s) {
    u32(static_cast<std::uint32_t>(s.size()));
    if (enc_ == Enc::Stream) u32(static_cast<std::uint32_t>(s.size()));
    return raw(s);
}
// A stream record has 4 bytes before its contents and 1 behind them; a file record has just the 2
// bytes of its id and no end mark. contentsOf and classIdAt depend on this layout.
Bytes& Bytes::record(std::uint16_t id, const std::string& contents) {
    if (enc_ == Enc::Stream) {
        u8(':').u16(id).u8('{').raw(contents).u8('}');
    } else {
        u16(id).raw(contents);
    }
    return *this;
}
// A reference stands where a record could stand. In the file form 0xFFFF takes the place of the
// class id, which is why isRecordTag lists it.
Bytes& Bytes::ref(std::int32_t index) {
    if (enc_ == Enc::Stream)
        u8('@');
    else
        u16(0xFFFF);
    return i32(index);
}

// Only the outermost file record starts with the four bytes of 0x8888, so its contents begin at
// byte 6. Nested records come from Bytes::record alone.
std::string outerRecord(Enc e, std::uint16_t id, const std::string& contents) {
    Bytes b(e);
    if (e == Enc::File) b.u32(0x8888);
    b.record(id, contents);
    return b.str();
}

namespace {
// A file of this program's own scratch folder: ctest runs several test programs, and parts of one
// program, in the same working folder at once.
std::string tempName() {
    // Both statics live until the program ends: the folder is made on the first call, and the
    // atomic counter gives each call another name even across threads.
    static testsupport::ScratchFolder folder("scene");
    static std::atomic<int> counter{0};
    return folder.file("scene_test_" + std::to_string(counter++) + ".bin");
}
}  // namespace

std::string save(Enc e, const RWCollectable& obj) {
    if (e == Enc::Stream) {
        std::stringbuf buf;
        BinaryOutStream s(&buf);
        obj.saveObject(s);
        return buf.str();
    }
    const std::string path = tempName();
    {
        // The inner scope closes the file before it is read back; otherwise buffered bytes could
        // be missing from the result.
        BinaryFile f(path.c_str(), "wb");
        obj.saveObject(f);
    }
    std::string bytes = testsupport::readWholeFile(path);
    std::remove(path.c_str());
    return bytes;
}

// Takes a whole outermost record. A stream record of 15 bytes has 10 bytes of contents, a file
// record of 15 bytes has 9.
std::string contentsOf(Enc e, const std::string& record) {
    if (e == Enc::Stream) return record.substr(4, record.size() - 5);
    return record.substr(6);
}

namespace {
template <class F>
auto withFile(const std::string& bytes, F&& f) {
    const std::string path = tempName();
    {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Declared before the BinaryFile, so it is destroyed after it: the file is closed first and
    // then removed, also when f throws.
    struct Remove {
        std::string p;
        ~Remove() { std::remove(p.c_str()); }
    } remover{path};
    BinaryFile file(path.c_str(), "rb");
    return f(file);
}
}  // namespace

// A restore counts as whole only if it hands back the target itself and the source is still good.
// For a file, atEnd has to be false even after the last byte was read, so it tells of a read
// beyond the end.
bool restoreInto(Enc e, const std::string& record, RWCollectable& target) {
    if (e == Enc::Stream) {
        MemoryStreamBuffer buf(record.data(), record.size());
        BinaryInStream s(&buf);
        RWCollectable* r = restoreObject(s, &target);
        return r == &target && s.good();
    }
    return withFile(record, [&](BinaryFile& f) {
        RWCollectable* r = restoreObject(f, &target);
        return r == &target && !f.hasError() && !f.atEnd();
    });
}

namespace {

// What a read of stored bytes into a target gave.
enum class Outcome {
    Failed,   // the restore reported a failure (a stream or file that is no longer good)
    Refused,  // one of the kit's exceptions
    Whole     // the record was read whole
};

const char* outcomeName(Outcome o) {
    switch (o) {
    case Outcome::Failed:
        return "failed";
    case Outcome::Refused:
        return "refused";
    case Outcome::Whole:
        return "read whole";
    }
    return "?";
}

// What one form gave: the outcome, and for a whole read checked by saving, the saved bytes.
struct DamagedRead {
    Outcome outcome = Outcome::Failed;
    std::string saved;
    std::string fault;  // set when the whole object does not read back as itself
};

// Where the outermost record's class id lies.
std::size_t classIdAt(Enc e) { return e == Enc::Stream ? 1 : 4; }

// Class ids that the file form reads as a reference or a class name instead.
bool isRecordTag(std::uint16_t id) { return id == 0xFFFF || id == 0x888F || id == 0x888E; }

}  // namespace

// Reads the record undamaged, then cut, then with single bytes changed, each time into a new
// target. make must give the same starting state on each call, since saved bytes of different
// targets are compared. how supplies the restore function, the cut step and the number of bytes
// the restore reads.
void restoreDamaged(const std::string& record, Enc e, const std::function<RWCollectable*()>& make,
                    const std::function<void(RWCollectable&)>& use, const DamagedReads& how) {
    // checkReadBack: a whole read is saved and read back (otherwise only saved, to be compared).
    auto read = [&](const std::string& bytes, bool checkReadBack) {
        DamagedRead r;
        std::unique_ptr<RWCollectable> target(make());
        try {
            // Only RWxmsg counts as a refusal; another exception passes through and ends the test.
            r.outcome = how.restore(e, bytes, *target) ? Outcome::Whole : Outcome::Failed;
        } catch (const RWxmsg&) {
            r.outcome = Outcome::Refused;
        }
        // Saving comes before use, which may change the object: exerciseObject, for one, scales
        // and moves it.
        if (r.outcome == Outcome::Whole && how.whole == WholeCheck::SavedAgain) {
            r.saved = save(e, *target);
            if (checkReadBack) {
                std::unique_ptr<RWCollectable> again(make());
                bool readBack = false;
                try {
                    readBack = how.restore(e, r.saved, *again);
                } catch (const RWxmsg&) {
                }
                // The second saving is compared with the first, not with the damaged input,
                // because a restore may replace a damaged value with a valid one. An RWxmsg leaves
                // readBack false and so lands here too.
                if (!readBack)
                    r.fault = "its saved form does not read whole";
                else if (save(e, *again) != r.saved)
                    r.fault = "its saved form reads back as another object";
            }
        }
        // A restore that failed quietly still leaves a usable object; after an exception the
        // loader only destroys what was read.
        if (r.outcome != Outcome::Refused) use(*target);
        return r;
    };

    std::vector<std::string> faults;
    auto expect = [&](const std::string& form, const DamagedRead& got, Outcome wanted) {
        if (got.outcome != wanted)
            faults.push_back(form + ": " + outcomeName(got.outcome) + ", not " + outcomeName(wanted));
        else if (!got.fault.empty())
            faults.push_back(form + ": " + got.fault);
    };
    // Has to come before the other forms: expectUndamaged measures them against this outcome and
    // these saved bytes.
    const DamagedRead undamaged = read(record, true);
    expect("the record itself", undamaged, Outcome::Whole);
    // A form the read sees as the record itself.
    auto expectUndamaged = [&](const std::string& form, const DamagedRead& got) {
        expect(form, got, undamaged.outcome);
        if (got.outcome == undamaged.outcome && got.saved != undamaged.saved)
            faults.push_back(form + ": not read as the record itself");
    };

    // Cuts below used take away bytes the restore needs and must fail; later cuts must change
    // nothing. With a used at or above the record's size, each cut must fail. cutStep must not be
    // 0, or the loop never ends; a step of 3 on 10 bytes cuts to 0, 3, 6 and 9.
    const std::size_t used = std::min(how.used, record.size());
    for (std::size_t n = 0; n < record.size(); n += how.cutStep) {
        const std::string form = "cut to " + std::to_string(n) + " bytes";
        if (n < used)
            expect(form, read(record.substr(0, n), true), Outcome::Failed);
        else
            expectUndamaged(form, read(record.substr(0, n), false));
    }

    const std::size_t idAt = classIdAt(e);
    // The loop below reads both id bytes, so a stream record needs at least 3 bytes and a file
    // record 6.
    if (record.size() < idAt + 2) {
        ADD_FAILURE() << "a record of " << record.size() << " bytes has no class id";
        return;
    }
    for (std::size_t i = 0; i < record.size(); ++i) {
        // Flips all bits, the lowest or the highest, so the byte always differs from the original:
        // 0x03 becomes 0xFC, 0x02 or 0x83.
        for (unsigned char x : {0xFFu, 0x01u, 0x80u}) {
            std::string bytes = record;
            bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ x);
            const std::string form = "byte " + std::to_string(i) + " ^ " + std::to_string(x);
            // The frame is the colon, the opening and the closing brace of a stream record, or the
            // leading 0x8888 of a file record. Damage to it has one fixed outcome for each
            // encoding.
            const bool frame = e == Enc::Stream ? i == 0 || i == 3 || i + 1 == record.size() : i < 4;
            const bool inId = i == idAt || i == idAt + 1;
            const auto id = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[idAt]) |
                                                       static_cast<unsigned char>(bytes[idAt + 1]) << 8);
            if (frame) {
                expect(form + " (the record's frame)", read(bytes, true),
                       e == Enc::Stream ? Outcome::Failed : Outcome::Refused);
            } else if (inId && !isRecordTag(id)) {
                // The target is already there, so a changed class id must not alter what is read,
                // unless the file form takes it for a tag. The saved bytes are compared with the
                // undamaged ones, which makes a second reading needless.
                expectUndamaged(form + " (the class id)", read(bytes, false));
            } else if (i >= used) {
                expectUndamaged(form + " (past the bytes read)", read(bytes, false));
            } else {
                // Inside the contents a changed byte may fail, be refused or give another valid
                // object. Only a whole read that does not come back as itself is recorded.
                const DamagedRead got = read(bytes, true);
                if (!got.fault.empty()) faults.push_back(form + ": " + got.fault);
            }
        }
    }
    // The message lists the first ten forms, but its count covers them all.
    std::string shown;
    for (std::size_t i = 0; i < faults.size() && i < 10; ++i) shown += "\n  " + faults[i];
    EXPECT_TRUE(faults.empty()) << faults.size() << " damaged forms of " << record.size() << " bytes gave the wrong result:"
                                << shown;
}

// The object is returned even when the read went wrong, so the caller has to look at good, which
// may be null, and owns the result.
RWCollectable* restoreNew(Enc e, const std::string& record, bool* good) {
    if (e == Enc::Stream) {
        MemoryStreamBuffer buf(record.data(), record.size());
        BinaryInStream s(&buf);
        RWCollectable* r = restoreObject(s);
        if (good) *good = s.good() != 0;
        return r;
    }
    return withFile(record, [&](BinaryFile& f) {
        RWCollectable* r = restoreObject(f);
        if (good) *good = !f.hasError() && !f.atEnd();
        return r;
    });
}

// The bytes are contents without an outer frame, ready to be followed by a class's own fields. For
// the name "l" they come to 40 bytes in a stream and 35 in a file.
std::string nodePart(Enc e, const std::string& name) {
    Bytes b(e);
    b.u32(102).kstr(name).ref(0).ref(0).u32(3);
    b.record(0x8028, Bytes(e).u32(0).str());
    b.f32(-1.0f);
    return b.str();
}

// expected is called once per encoding and gives the contents only; the frame is stripped before
// the comparison. recordSize is held against the file form, whose full length includes the leading
// 0x8888 and the id.
void expectStoredContents(const char* what, const RWCollectable& obj, const std::function<std::string(Enc)>& expected) {
    for (Enc e : {Enc::Stream, Enc::File}) {
        SCOPED_TRACE(std::string(what) + ", " + encName(e));
        const std::string record = save(e, obj);
        EXPECT_EQ(contentsOf(e, record), expected(e));
        if (e == Enc::File) {
            EXPECT_EQ(obj.recordSize(), record.size());
        }
    }
}

}  // namespace scenetest
