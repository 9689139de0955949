/*
 * Wraps a std::string with byte-wise search, comparison, hashing and case conversion, and reads
 * and writes its stored form. Edits at a position beyond the end throw RWBoundsErr, while
 * subString and the searches answer such a start with an empty string or npos. Case-insensitive
 * search, comparison and hashing share lowerByte, so they agree on which bytes match. Saving puts
 * the length before the body; restoring checks that length before it makes room for the body.
 */
#include "kit/KitString.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <typeinfo>
#include <vector>

#include "kit/KitErrors.h"
#include "persistence/BinaryFile.h"
#include "persistence/BinaryStream.h"
#include "persistence/ObjectRecords.h"
#include "persistence/VirtualStream.h"

namespace {
// Takes an unsigned char because std::tolower is undefined for negative values other than EOF,
// which a plain char above 127 could become. The result follows the current C locale.
unsigned char lowerByte(unsigned char c) { return static_cast<unsigned char>(std::tolower(c)); }
}  // namespace

// Formats in two passes: the first only measures, the second writes into a buffer of that size
// plus one for the NUL. Empty output and a formatting error (negative n) both give an empty
// string.
KitString KitString::format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    // The measuring pass uses up ap, so the second pass needs its own copy of the arguments.
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    KitString out;
    if (n > 0) {
        std::vector<char> buf(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), fmt, ap2);
        out.s_.assign(buf.data(), static_cast<std::size_t>(n));
    }
    va_end(ap2);
    return out;
}

char KitString::at(std::size_t i) const {
    if (i >= s_.size()) throw RWBoundsErr();
    return s_[i];
}

KitString& KitString::append(const char* s, std::size_t n) {
    // A null pointer appends nothing, whatever n says.
    if (s) s_.append(s, n);
    return *this;
}

KitString& KitString::append(const char* s) {
    if (s) s_.append(s);
    return *this;
}

KitString& KitString::prepend(const KitString& s) {
    s_.insert(0, s.s_);
    return *this;
}

KitString& KitString::insert(std::size_t pos, const KitString& s) {
    // A position equal to the length is allowed and appends.
    if (pos > s_.size()) throw RWBoundsErr();
    s_.insert(pos, s.s_);
    return *this;
}

KitString& KitString::remove(std::size_t pos, std::size_t n) {
    if (pos > s_.size()) throw RWBoundsErr();
    // erase stops at the end of the string, so the default n of npos removes the whole tail.
    s_.erase(pos, n);
    return *this;
}

KitString& KitString::replace(std::size_t pos, std::size_t n, const KitString& with) {
    if (pos > s_.size()) throw RWBoundsErr();
    s_.replace(pos, n, with.s_);
    return *this;
}

KitString KitString::subString(std::size_t start, std::size_t len) const {
    // Answered here because std::string::substr throws for a start beyond the end.
    if (start >= s_.size()) return KitString();
    return KitString(s_.substr(start, len));
}

// The pattern ends at its first NUL; the KitString overload searches by length instead. An empty
// pattern matches at start, even when start equals the length.
std::size_t KitString::index(const char* pattern, std::size_t start, CaseCompare cmp) const {
    if (!pattern) return npos;
    std::size_t m = std::strlen(pattern);
    // start is tested first so that the subtraction cannot wrap. With 5 characters, start 3 and a
    // pattern of 3, only 2 are left, so the answer is npos.
    if (start > s_.size() || m > s_.size() - start) return npos;
    if (cmp == exact) {
        std::size_t r = s_.find(pattern, start, m);
        return r == std::string::npos ? npos : r;
    }
    for (std::size_t i = start; i + m <= s_.size(); ++i) {
        std::size_t k = 0;
        while (k < m &&
               lowerByte(static_cast<unsigned char>(s_[i + k])) == lowerByte(static_cast<unsigned char>(pattern[k])))
            ++k;
        if (k == m) return i;
    }
    return npos;
}

std::size_t KitString::index(const KitString& pattern, std::size_t start, CaseCompare cmp) const {
    // Patterns may hold NUL bytes: search by length.
    const std::size_t m = pattern.length();
    if (start > s_.size() || m > s_.size() - start) return npos;
    for (std::size_t i = start; i + m <= s_.size(); ++i) {
        std::size_t k = 0;
        if (cmp == exact) {
            while (k < m && s_[i + k] == pattern.s_[k]) ++k;
        } else {
            while (k < m && lowerByte(static_cast<unsigned char>(s_[i + k])) ==
                                lowerByte(static_cast<unsigned char>(pattern.s_[k])))
                ++k;
        }
        if (k == m) return i;
    }
    return npos;
}

std::size_t KitString::first(char c) const {
    std::size_t r = s_.find(c);
    return r == std::string::npos ? npos : r;
}

std::size_t KitString::last(char c) const {
    std::size_t r = s_.rfind(c);
    return r == std::string::npos ? npos : r;
}

namespace {
// The first differing byte decides; if the common part is equal, the shorter string sorts first.
// "ab" against "abc" compares two equal bytes and then gives -1 because 2 < 3.
int compareBytes(const char* a, std::size_t na, const char* b, std::size_t nb, KitString::CaseCompare cmp) {
    std::size_t n = std::min(na, nb);
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (cmp == KitString::ignoreCase) {
            ca = lowerByte(ca);
            cb = lowerByte(cb);
        }
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (na == nb) return 0;
    return na < nb ? -1 : 1;
}
}  // namespace

int KitString::compareTo(const char* s, CaseCompare cmp) const {
    // Null compares like an empty string.
    if (!s) s = "";
    return compareBytes(s_.data(), s_.size(), s, std::strlen(s), cmp);
}

int KitString::compareTo(const KitString& s, CaseCompare cmp) const {
    return compareBytes(s_.data(), s_.size(), s.s_.data(), s.s_.size(), cmp);
}

std::uint32_t KitString::hash(CaseCompare cmp) const {
    // FNV-1a over the bytes: 32 bits on every platform.
    std::uint32_t h = 2166136261u;
    for (char ch : s_) {
        unsigned char c = static_cast<unsigned char>(ch);
        // Folding before mixing gives strings that are equal under ignoreCase the same hash. A
        // table must use one mode for both hashing and comparing.
        if (cmp == ignoreCase) c = lowerByte(c);
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

KitString& KitString::toLower() {
    for (char& c : s_) c = static_cast<char>(lowerByte(static_cast<unsigned char>(c)));
    return *this;
}

KitString& KitString::toUpper() {
    for (char& c : s_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return *this;
}

// ---- Stored form -----------------------------------------------------------------------------

void KitString::saveContents(VirtualOutStream& s) const {
    s.writeUInt(static_cast<unsigned>(s_.size()));
    // restoreFromStream branches on the same flag, so a stream must be read with the setting it
    // was written with.
    if (s.countedStrings)
        s.writeString(s_.data(), s_.size());
    else
        s.writeChars(s_.data(), s_.size());
}

void KitString::saveContents(BinaryFile& f) const {
    // The body is written only if the length was, so no bytes follow a missing length.
    if (f.writeUInt(static_cast<unsigned>(s_.size()))) f.writeChars(s_.data(), s_.size());
}

namespace {
// Bytes a binary stream's buffer holds ready (they need no further check); none known otherwise.
std::size_t readyBytes(const BinaryInStream& s) { return s.readyBytes(); }
// Zero makes every non-empty body on a general stream go through checkCount.
std::size_t readyBytes(const VirtualInStream&) { return 0; }
// A counted body that a binary stream's buffer holds ready, taken in one step.
bool takeReadyBody(BinaryInStream& s, std::string& body, unsigned n) {
    return s.countedStrings && s.takeCountedString(body, n);
}
// A general stream has no such shortcut; returning false sends restoreFromStream on to the
// ordinary read.
bool takeReadyBody(VirtualInStream&, std::string&, unsigned) { return false; }

// The stream form's body, for any stream S: a BinaryInStream (a final class whose reads are
// inline) is read without virtual calls.
template <class S>
void restoreFromStream(S& s, std::string& body) {
    unsigned n = 0;
    s.readUInt(n);
    // Returns before body is touched, so the string keeps its old value when the length cannot be
    // read.
    if (!s.good()) return;
    // The body needs n bytes: a length beyond the data left is damage, refused before anything is
    // allocated.
    if (n > readyBytes(s) && !checkCount(s, n, 1)) return;
    if (takeReadyBody(s, body, n)) return;
    // Read in place (its room is reused); zero-filled first, so a short read leaves zeros. The NUL
    // that readString stores lands on the string's own terminator.
    body.assign(n, '\0');
    if (s.countedStrings)
        s.readString(&body[0], static_cast<std::size_t>(n) + 1);
    else
        s.readChars(&body[0], n);
}
}  // namespace

void KitString::restoreContents(VirtualInStream& s) {
    // The test is for the exact dynamic type, which makes the static_cast valid. Any other stream
    // takes the same template through its virtual reads.
    if (typeid(s) == typeid(BinaryInStream))
        restoreFromStream(static_cast<BinaryInStream&>(s), s_);
    else
        restoreFromStream(s, s_);
}

void KitString::restoreContents(BinaryFile& f) {
    unsigned n = 0;
    if (!f.readUInt(n)) return;
    if (!checkCount(f, n, 1)) return;
    // Filled with zeros first, so bytes that a short read does not deliver stay zero.
    s_.assign(n, '\0');
    if (n > 0) f.readChars(&s_[0], n);  // a short read sets the end-of-file flag for the reader
}

// ---- Free operators ----------------------------------------------------------------------------

bool operator==(const KitString& a, const KitString& b) { return a.str() == b.str(); }
// Through compareTo, a null b equals an empty string, and a string with an embedded NUL differs
// from the literal that matches it up to there.
bool operator==(const KitString& a, const char* b) { return a.compareTo(b) == 0; }

KitString operator+(const KitString& a, const KitString& b) { return KitString(a.str() + b.str()); }
KitString operator+(const KitString& a, const char* b) {
    KitString r(a);
    r.append(b);
    return r;
}
// A null a becomes an empty string in the constructor, so the result is just b.
KitString operator+(const char* a, const KitString& b) {
    KitString r(a);
    r.append(b);
    return r;
}
KitString operator+(const KitString& a, char b) {
    KitString r(a);
    r.append(b);
    return r;
}

KitString toLower(const KitString& s) {
    KitString r(s);
    return r.toLower();
}
KitString toUpper(const KitString& s) {
    KitString r(s);
    return r.toUpper();
}

// Writes by length, so embedded NUL bytes go out too; as unformatted output it ignores the
// stream's field width.
std::ostream& operator<<(std::ostream& os, const KitString& s) {
    return os.write(s.data(), static_cast<std::streamsize>(s.length()));
}
