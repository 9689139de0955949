// Helpers for the scene tests: writing objects in both stored encodings and reading hand-made
// records back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "persistence/Persistence.h"

namespace scenetest {

enum class Enc { Stream, File };
const char* encName(Enc e);

// Builds stored bytes in one encoding.
class Bytes {
public:
    explicit Bytes(Enc e) : enc_(e) {}
    Bytes& u8(std::uint8_t v);
    Bytes& u16(std::uint16_t v);
    Bytes& i32(std::int32_t v);
    Bytes& u32(std::uint32_t v);
    Bytes& f32(float v);
    Bytes& raw(const std::string& s);
    Bytes& kstr(const std::string& s);  // KitString stored form
    // A nested new-object record of class id with the given contents.
    Bytes& record(std::uint16_t id, const std::string& contents);
    // A reference to an object index (0 = nil).
    Bytes& ref(std::int32_t index);
    const std::string& str() const { return b_; }
    Enc enc() const { return enc_; }

private:
    Enc enc_;
    std::string b_;
};

// The outermost record of class id with the given contents (the file form with its magic).
std::string outerRecord(Enc e, std::uint16_t id, const std::string& contents);
// Everything saveObject writes for obj at the outermost call.
std::string save(Enc e, const RWCollectable& obj);
// The contents inside the outermost record (without class id, braces or magic).
std::string contentsOf(Enc e, const std::string& record);
// Restores an outermost record into target; true when the result is target and the stream or
// file is still good. Exceptions pass.
bool restoreInto(Enc e, const std::string& record, RWCollectable& target);
// Restores an outermost record without a target; the caller owns the result (null on failure).
RWCollectable* restoreNew(Enc e, const std::string& record, bool* good = nullptr);

// How a damaged record is read into its target (restoreInto, or a loader's read).
using RestoreFunction = std::function<bool(Enc, const std::string&, RWCollectable&)>;

// What restoreDamaged checks of a form that is read whole.
enum class WholeCheck {
    SavedAgain,  // the object saves, and those bytes read back into a fresh object as itself
    UseOnly      // the object is only used (its borrowed pointers may lead to freed objects)
};

// How restoreDamaged reads the damaged forms.
struct DamagedReads {
    std::size_t cutStep = 1;  // every cutStep-th length is tried
    RestoreFunction restore = restoreInto;
    WholeCheck whole = WholeCheck::SavedAgain;
    // The read needs only the record's first `used` bytes (one part of a multi-part file).
    std::size_t used = std::string::npos;
};

// Restores every damaged form of record (cut short at every cutStep-th byte, or with one byte
// changed) into a fresh object made by make, then uses it (unless one of the kit's exceptions was
// thrown) and destroys it. The record itself must read whole. What each form gives is checked:
// - a form cut short within the bytes the read needs fails, without an exception;
// - the record's frame changed gives its fixed result: in the stream form a changed ':', '{' or '}'
//   fails; in the file form a changed 0x8888 header is refused; a changed class id of the
//   outermost record reads as the record itself (a target is read with its own layout);
// - a form cut or changed past the bytes the read needs reads as the record itself;
// - any other changed byte fails, is refused, or reads whole, and then (WholeCheck::SavedAgain)
//   gives an object that saves and reads back as itself.
void restoreDamaged(const std::string& record, Enc e, const std::function<RWCollectable*()>& make,
                    const std::function<void(RWCollectable&)>& use, const DamagedReads& how = {});

// The contents of a plain version 102 node part with the given name, no controller, no parent,
// no children.
std::string nodePart(Enc e, const std::string& name);

// Saves obj in both encodings (tracing what and the encoding): the contents inside the record must
// be expected(encoding), and in the file form recordSize() must count the whole record.
void expectStoredContents(const char* what, const RWCollectable& obj, const std::function<std::string(Enc)>& expected);

}  // namespace scenetest
