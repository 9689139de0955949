// The kit's character string: names, paths and registry strings everywhere. Value semantics;
// copies are cheap for short strings and never share a buffer that can change behind a holder.
// The stored forms (both encodings) are written and read by saveContents/restoreContents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

class VirtualInStream;
class VirtualOutStream;
class BinaryFile;

class KitString {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    enum CaseCompare { exact, ignoreCase };

    KitString() = default;
    KitString(const char* s) : s_(s ? s : "") {}  // NOLINT: implicit on purpose, like string literals
    KitString(const char* s, std::size_t n) : s_(s ? std::string(s, n) : std::string()) {}
    KitString(const std::string& s) : s_(s) {}        // NOLINT
    KitString(std::string&& s) : s_(std::move(s)) {}  // NOLINT
    KitString(char c, std::size_t n) : s_(n, c) {}

    // printf-style construction, e.g. KitString::format("scrn%04i", n).
    static KitString format(const char* fmt, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 1, 2)))
#endif
        ;

    std::size_t length() const { return s_.size(); }
    std::size_t size() const { return s_.size(); }
    bool isNull() const { return s_.empty(); }
    bool isEmpty() const { return s_.empty(); }
    const char* data() const { return s_.c_str(); }  // always NUL-terminated
    const char* c_str() const { return s_.c_str(); }
    const std::string& str() const { return s_; }
    std::size_t capacity() const { return s_.capacity(); }

    // Unchecked element access (like std::string); at() throws RWBoundsErr.
    char operator[](std::size_t i) const { return s_[i]; }
    char& operator[](std::size_t i) { return s_[i]; }
    char at(std::size_t i) const;

    KitString& append(const char* s, std::size_t n);
    KitString& append(const char* s);
    KitString& append(const KitString& s) { return append(s.data(), s.length()); }
    KitString& append(char c) {
        s_.push_back(c);
        return *this;
    }
    KitString& operator+=(const KitString& s) { return append(s); }
    KitString& operator+=(const char* s) { return append(s); }
    KitString& operator+=(char c) { return append(c); }
    KitString& prepend(const KitString& s);
    KitString& insert(std::size_t pos, const KitString& s);
    // Removes n characters from pos (to the end by default); pos beyond the end throws RWBoundsErr.
    KitString& remove(std::size_t pos, std::size_t n = npos);
    KitString& replace(std::size_t pos, std::size_t n, const KitString& with);
    void resize(std::size_t n) { s_.resize(n); }  // pads with NUL characters
    void clear() { s_.clear(); }

    // Substring from start of at most len characters; start beyond the end gives an empty string.
    KitString subString(std::size_t start, std::size_t len = npos) const;
    KitString operator()(std::size_t start, std::size_t len) const { return subString(start, len); }

    // Position of the first occurrence at or after start, or npos.
    std::size_t index(const char* pattern, std::size_t start = 0, CaseCompare cmp = exact) const;
    std::size_t index(const KitString& pattern, std::size_t start = 0, CaseCompare cmp = exact) const;
    bool contains(const char* pattern, CaseCompare cmp = exact) const { return index(pattern, 0, cmp) != npos; }
    bool contains(const KitString& pattern, CaseCompare cmp = exact) const { return index(pattern, 0, cmp) != npos; }
    std::size_t first(char c) const;  // npos when absent
    std::size_t last(char c) const;   // npos when absent

    // <0, 0, >0 like strcmp (bytes compared as unsigned char; a shorter prefix sorts first).
    int compareTo(const char* s, CaseCompare cmp = exact) const;
    int compareTo(const KitString& s, CaseCompare cmp = exact) const;
    // The kit's string hash (case-sensitive by default); 32 bits on every platform.
    std::uint32_t hash(CaseCompare cmp = exact) const;

    KitString& toLower();
    KitString& toUpper();

    // Stored form: u32 length, then the body (stream: as a counted string; file: the bytes).
    void saveContents(VirtualOutStream& s) const;
    void saveContents(BinaryFile& f) const;
    // A length that cannot be read leaves the string unchanged; a length larger than the data left
    // fails without allocating; a short body is zero-filled and leaves the stream or file failed.
    void restoreContents(VirtualInStream& s);
    void restoreContents(BinaryFile& f);

    // Bytes that saveContents(BinaryFile&) writes: 4 + length.
    std::uint32_t storedSize() const { return static_cast<std::uint32_t>(4 + s_.size()); }

private:
    std::string s_;
};

bool operator==(const KitString& a, const KitString& b);
bool operator==(const KitString& a, const char* b);
inline bool operator==(const char* a, const KitString& b) { return b == a; }
inline bool operator!=(const KitString& a, const KitString& b) { return !(a == b); }
inline bool operator!=(const KitString& a, const char* b) { return !(a == b); }
inline bool operator!=(const char* a, const KitString& b) { return !(b == a); }
inline bool operator<(const KitString& a, const KitString& b) { return a.compareTo(b) < 0; }
inline bool operator>(const KitString& a, const KitString& b) { return a.compareTo(b) > 0; }
inline bool operator<=(const KitString& a, const KitString& b) { return a.compareTo(b) <= 0; }
inline bool operator>=(const KitString& a, const KitString& b) { return a.compareTo(b) >= 0; }

KitString operator+(const KitString& a, const KitString& b);
KitString operator+(const KitString& a, const char* b);
KitString operator+(const char* a, const KitString& b);
KitString operator+(const KitString& a, char b);

KitString toLower(const KitString& s);
KitString toUpper(const KitString& s);

std::ostream& operator<<(std::ostream& os, const KitString& s);

namespace std {
template <>
struct hash<KitString> {
    size_t operator()(const KitString& s) const noexcept { return s.hash(); }
};
}  // namespace std
