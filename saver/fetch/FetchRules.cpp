/*
 * Decides, without touching a socket or a file, what a download asks for, how its reply is
 * understood and which names it may write. Received pieces go to ReplyReader::feed, which gathers
 * the header, has parseReplyHeader read it and then hands out body bytes through takeBody;
 * closed() settles a reply that the server ends. The reader keeps its first outcome other than
 * more and repeats it for later calls. A redirect's location goes into the target through
 * applyLocation, after which isRequestableTarget has to be asked again, as the new port may be 0.
 */
#include "saver/fetch/FetchRules.h"

#include <cstdio>
#include <cstring>

// The extern declaration in the header gives this constant external linkage; without it a const at
// namespace scope would be private to this source.
const char* const updatePath = "/updates/saver2/";

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Folds ASCII letters only, so comparisons do not depend on the locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoreCase(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool endsWithIgnoreCase(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    // The size test must come first: for a shorter string s.size() - n would wrap around.
    return s.size() >= n && equalsIgnoreCase(s.substr(s.size() - n), suffix);
}

bool startsWithIgnoreCase(const std::string& s, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    return s.size() >= n && equalsIgnoreCase(s.substr(0, n), prefix);
}

std::string trimBlanks(const std::string& s) {
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && (s[begin] == ' ' || s[begin] == '\t')) ++begin;
    while (end > begin && (s[end - 1] == ' ' || s[end - 1] == '\t')) --end;
    return s.substr(begin, end - begin);
}

// Every character printable ASCII other than the blank.
bool isPrintableWithoutBlanks(const std::string& s) {
    // An empty string passes, so a caller that needs some text has to test for that itself.
    for (unsigned char c : s)
        if (c <= 0x20 || c >= 0x7f) return false;
    return true;
}

// A decimal number of at most `limit`, digits only.
bool parseDecimal(const std::string& text, std::uint64_t limit, std::uint64_t& value) {
    if (text.empty()) return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (!isDigit(c)) return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so v * 10 + digit can neither pass the limit nor wrap, even
        // with UINT64_MAX. With 65535 and v = 6553, a 5 gives 65530 / 10 = 6553 and is taken,
        // while a 6 gives 6552 and is refused. The limit must be at least 9, or limit - digit
        // would wrap.
        if (v > (limit - digit) / 10) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

bool parsePort(const std::string& text, int& port) {
    std::uint64_t v = 0;
    if (!parseDecimal(text, 65535, v) || v == 0) return false;
    port = static_cast<int>(v);
    return true;
}

// The names Windows gives to devices, whatever extension follows them.
bool isDeviceName(const std::string& base) {
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* d : devices)
        if (equalsIgnoreCase(base, d)) return true;
    if (base.size() == 4 && (startsWithIgnoreCase(base, "COM") || startsWithIgnoreCase(base, "LPT")))
        return isDigit(base[3]);
    return false;
}

bool hasSceneExtension(const std::string& name) {
    return endsWithIgnoreCase(name, ".tnt") || endsWithIgnoreCase(name, ".tnz");
}

}  // namespace

// Writes host and port only on success. Everything after the first colon must be the port, so
// "box:80:90" fails, while "box:" keeps the default.
bool parseHostAndPort(const std::string& text, std::string& host, int& port, int defaultPort) {
    const std::string value = trimBlanks(text);
    const std::size_t colon = value.find(':');
    std::string name = value.substr(0, colon);
    int number = defaultPort;
    if (colon != std::string::npos && colon + 1 < value.size() && !parsePort(value.substr(colon + 1), number))
        return false;
    if (name.empty()) return false;
    host = name;
    port = number;
    return true;
}

bool parseProxyServer(const std::string& value, std::string& host, int& port) {
    // Cuts the value at an embedded terminator, which would otherwise become part of the host or
    // port.
    std::string entry = value.substr(0, value.find('\0'));
    if (entry.find('=') != std::string::npos) {
        // Per-scheme form: the "http=" entry among entries separated by ';'.
        std::string found;
        bool any = false;
        std::size_t start = 0;
        while (start <= entry.size()) {
            std::size_t end = entry.find(';', start);
            if (end == std::string::npos) end = entry.size();
            const std::string part = trimBlanks(entry.substr(start, end - start));
            // The '=' belongs to the prefix, so an "https=" entry does not match. From
            // "https=a:443;http=b:8080" the second pass takes "b:8080".
            if (startsWithIgnoreCase(part, "http=")) {
                found = part.substr(5);
                any = true;
                break;
            }
            start = end + 1;
        }
        if (!any) return false;
        entry = found;
    }
    return parseHostAndPort(entry, host, port, defaultServerPort);
}

bool isRequestableTarget(const FetchTarget& target) {
    // Only the host is tested for being empty; an empty path or file passes.
    return !target.host.empty() && isPrintableWithoutBlanks(target.host) && isPrintableWithoutBlanks(target.path) &&
           isPrintableWithoutBlanks(target.file) && target.port >= 1 && target.port <= 65535;
}

bool isPlainSceneName(const std::string& name) {
    if (name.empty() || name.size() > 200 || !isPrintableWithoutBlanks(name)) return false;
    if (name.find_first_of("\\/:*?\"<>|") != std::string::npos) return false;
    if (name[0] == '.' || name.find("..") != std::string::npos) return false;
    // The base ends at the first dot, so "con.tnt" and "con.tnt.gz" are both refused.
    if (isDeviceName(name.substr(0, name.find('.')))) return false;
    if (hasSceneExtension(name)) return true;
    if (!isGzipName(name)) return false;
    const std::string unpacked = unpackedName(name);
    // "world.tnt.gz" and "world.gz" pass. "world.exe.gz" and "world.gz.gz" do not: what is left
    // has a dot but no scene extension.
    return !unpacked.empty() && (hasSceneExtension(unpacked) || unpacked.find('.') == std::string::npos);
}

std::string composeRequest(const FetchTarget& target, bool throughProxy) {
    const std::string server = target.host + ":" + std::to_string(target.port);
    std::string request = "GET ";
    if (throughProxy) request += "http://" + server;
    request += target.path + target.file + " HTTP/1.0\r\n";
    request += "User-Agent: Korvane/2.2.0\r\n";
    if (throughProxy) request += "Host: " + server + "\r\n";
    request += "Accept: */*\r\nPragma: no-cache\r\n\r\n";
    return request;
}

bool applyLocation(const std::string& location, FetchTarget& target) {
    std::string rest = location;
    if (rest.empty()) return false;
    if (startsWithIgnoreCase(rest, "http://")) rest.erase(0, 7);
    const std::size_t slash = rest.find('/');
    // A location such as "/a/b.tnt" has its first slash at 0 and so names no host; the current
    // server stays.
    if (slash != std::string::npos && slash >= 2) {
        std::string host = rest.substr(0, slash);
        rest.erase(0, slash);
        const std::size_t colon = host.find(':');
        if (colon != std::string::npos) {
            if (host.size() - colon - 1 >= 2) {
                int port = 0;
                // A port that is not a number makes the target unrequestable.
                target.port = parsePort(host.substr(colon + 1), port) ? port : 0;
            }
            host.erase(colon);
        }
        target.host = host;
    }
    const std::size_t last = rest.rfind('/');
    if (last != std::string::npos && rest.size() - last - 1 >= 2) {
        target.path = rest.substr(0, last + 1);
        rest.erase(0, last + 1);
    }
    target.file = rest;
    return true;
}

int parseStatusLine(const std::string& line) {
    // "HTTP/" major "." minor, a blank, three digits, then the end or a blank and the reason.
    if (line.compare(0, 5, "HTTP/") != 0) return -1;
    std::size_t i = 5;
    // Moves i past a run of digits and tells whether there was at least one.
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < line.size() && isDigit(line[i])) ++i;
        return i > start;
    };
    if (!digits() || i >= line.size() || line[i] != '.') return -1;
    ++i;
    if (!digits() || i >= line.size() || line[i] != ' ') return -1;
    ++i;
    if (i + 3 > line.size() || !isDigit(line[i]) || !isDigit(line[i + 1]) || !isDigit(line[i + 2])) return -1;
    // Refuses a longer number such as "2000" instead of reading its first three digits as a
    // status.
    if (i + 3 < line.size() && line[i + 3] != ' ') return -1;
    return (line[i] - '0') * 100 + (line[i + 1] - '0') * 10 + (line[i + 2] - '0');
}

ReplyHeader parseReplyHeader(const std::string& header) {
    ReplyHeader result;
    std::size_t start = 0;
    bool first = true;
    bool haveLocation = false;
    while (start < header.size()) {
        std::size_t end = header.find("\r\n", start);
        if (end == std::string::npos) end = header.size();
        const std::string line = header.substr(start, end - start);
        start = end + 2;
        if (first) {
            result.status = parseStatusLine(line);
            first = false;
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = line.substr(0, colon);
        const std::string value = trimBlanks(line.substr(colon + 1));
        // The first Location counts; later ones are ignored.
        if (equalsIgnoreCase(name, "Location") && !haveLocation) {
            result.location = value;
            haveLocation = true;
        } else if (equalsIgnoreCase(name, "Transfer-Encoding")) {
            if (!equalsIgnoreCase(value, "identity")) result.encoded = true;
        } else if (equalsIgnoreCase(name, "Content-Length")) {
            std::uint64_t length = 0;
            const bool valid = parseDecimal(value, UINT64_MAX, length);
            // Repeated lengths are accepted only when they agree. Once invalid, the length stays
            // so, because a later good value finds it neither valid nor absent.
            if (!valid || (result.length == ReplyHeader::Length::valid && length != result.contentLength)) {
                result.length = ReplyHeader::Length::invalid;
            } else if (result.length == ReplyHeader::Length::absent) {
                result.length = ReplyHeader::Length::valid;
                result.contentLength = length;
            }
        }
    }
    return result;
}

bool needsContentLength(const std::string& file, bool listMode) { return !listMode && !isGzipName(file); }

ReplyReader::Step ReplyReader::feed(const char* data, std::size_t size, const char*& body, std::size_t& bodySize) {
    body = data;
    bodySize = 0;
    if (final_ != Step::more) return final_;
    if (headerDone_) return takeBody(data, size, body, bodySize);

    // The end of the header may straddle pieces: search from the last three bytes already held.
    const std::size_t held = headerText_.size();
    headerText_.append(data, size);
    const std::size_t from = held >= 3 ? held - 3 : 0;
    const std::size_t end = headerText_.find("\r\n\r\n", from);
    // An end found past the limit fails as well: the text then holds more than maxHeaderBytes, so
    // the inner test is true.
    if (end == std::string::npos || end + 4 > maxHeaderBytes) {
        if (headerText_.size() >= maxHeaderBytes) final_ = Step::failed;
        return final_;
    }
    // With 20 bytes held that end in CR LF CR and a piece that starts with LF, the search starts
    // at 17 and finds the end there; 17 + 4 - 20 = 1, so the body starts at the piece's second
    // byte.
    const std::size_t bodyStart = end + 4 - held;  // within this piece
    // Keeps the last field line's CR LF and drops the empty line and any body bytes appended with
    // it.
    headerText_.resize(end + 2);
    header_ = parseReplyHeader(headerText_);
    headerDone_ = true;

    const int status = header_.status;
    if ((status == 301 || status == 302 || status == 303 || status == 307) && !header_.location.empty())
        return final_ = Step::redirect;
    if (status != 200 || header_.length == ReplyHeader::Length::invalid || header_.encoded)
        return final_ = Step::failed;
    if (lengthRequired_ && header_.length != ReplyHeader::Length::valid) return final_ = Step::failed;
    if (header_.length == ReplyHeader::Length::valid && bodyLimit_ != 0 && header_.contentLength > bodyLimit_)
        return final_ = Step::failed;
    // Called even when no bytes are left in the piece, since a Content-Length of 0 is done right
    // here.
    return takeBody(data + bodyStart, size - bodyStart, body, bodySize);
}

ReplyReader::Step ReplyReader::takeBody(const char* data, std::size_t size, const char*& body, std::size_t& bodySize) {
    body = data;
    std::uint64_t take = size;
    if (header_.length == ReplyHeader::Length::valid) {
        // Cannot wrap, as bodyReceived_ never passes the announced length. With 10 announced and 8
        // received, a piece of 5 gives 2 bytes and the reader is done.
        const std::uint64_t left = header_.contentLength - bodyReceived_;
        if (take > left) take = left;  // bytes past the announced length are not part of the body
    }
    // Without a length this is what enforces the limit; the piece that would cross it is not
    // handed out at all.
    if (bodyLimit_ != 0 && bodyReceived_ + take > bodyLimit_) return final_ = Step::failed;
    bodySize = static_cast<std::size_t>(take);
    bodyReceived_ += take;
    if (header_.length == ReplyHeader::Length::valid && bodyReceived_ == header_.contentLength) final_ = Step::done;
    return final_;
}

ReplyReader::Step ReplyReader::closed() {
    if (final_ != Step::more) return final_;
    // A body with a length that was complete has already returned done above, so one that gets
    // here was cut short.
    if (!headerDone_ || header_.length == ReplyHeader::Length::valid) return final_ = Step::failed;
    return final_ = Step::done;  // without a length, the body is what came before the close
}

std::string sizeText(std::uint64_t bytes) {
    char text[64];
    // The bound itself still counts as KB: 1048576 gives "1024.00 KB" and 1048577 gives "1.00 MB".
    if (bytes <= 1048576)
        std::snprintf(text, sizeof text, "%3.2f KB", static_cast<double>(bytes) / 1024.0);
    else
        std::snprintf(text, sizeof text, "%3.2f MB", static_cast<double>(bytes) / 1048576.0);
    return text;
}

std::string rateText(std::uint64_t bytes, std::uint32_t milliseconds) {
    char text[64];
    // Zero milliseconds would divide by zero, so the rate is then 0. For example, 51200 bytes in
    // 2000 ms make 25.0.
    const double rate = milliseconds == 0 ? 0.0 : static_cast<double>(bytes) * 1000.0 / (milliseconds * 1024.0);
    std::snprintf(text, sizeof text, "%5.1f KBps", rate);
    return text;
}

std::string shownFileName(const std::string& fileName) { return fileName.substr(0, fileName.find('.')); }

// The size test keeps a bare ".gz" from counting, so unpackedName cannot turn a name into an empty
// one.
bool isGzipName(const std::string& name) { return name.size() > 3 && endsWithIgnoreCase(name, ".gz"); }

std::string unpackedName(const std::string& name) { return isGzipName(name) ? name.substr(0, name.size() - 3) : name; }

std::string partName(const std::string& name, const std::string& tag) { return name + "." + tag + ".part"; }

bool namesFolderEntry(const std::vector<FolderEntry>& entries, const std::string& name) {
    for (const FolderEntry& entry : entries) {
        if (equalsIgnoreCase(entry.name, name.c_str())) return true;
        // An entry may have no short name; the full name alone then decides.
        if (!entry.shortName.empty() && equalsIgnoreCase(entry.shortName, name.c_str())) return true;
    }
    return false;
}

bool wouldReplaceEntry(const std::vector<FolderEntry>& entries, const std::string& file) {
    // For a name without ".gz" both tests look for the same name; for "world.tnt.gz" an existing
    // "world.tnt" counts too.
    return namesFolderEntry(entries, file) || namesFolderEntry(entries, unpackedName(file));
}
