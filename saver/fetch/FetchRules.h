// The rules of a scene download, as plain functions without a network or a window: where a download
// goes (server, path, file), the exact request, the proxy setting, the reading of a reply as it
// arrives in pieces, the names a server may make us write, and the texts the progress dialog shows.
// The worker thread (SceneFetch) only moves bytes between these rules and the socket and files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/seams/DirectorySeam.h"

// Where a download goes. The path begins and ends with '/'.
struct FetchTarget {
    std::string host;
    int port = 80;
    std::string path = "/updates/saver2/";
    std::string file;
};

constexpr int defaultServerPort = 80;
extern const char* const updatePath;  // "/updates/saver2/"

// The most that a scene download may write: the received body of a file-mode download, and what a
// ".gz" download unpacks to, alike. Our largest world is a few megabytes.
constexpr std::uint64_t maxSceneFileBytes = 64ull * 1024 * 1024;

// How long a download's connection may bring nothing (no connection made, nothing sent or received)
// before the download fails.
constexpr std::uint32_t fetchStallLimitMs = 30000;

// "host" or "host:port" (the update server setting, a proxy): true with host and port set when the
// host is not empty and the port, when given, is a decimal number from 1 to 65535. A ':' with nothing
// after it keeps the default port.
bool parseHostAndPort(const std::string& text, std::string& host, int& port, int defaultPort = defaultServerPort);

// The proxy of the system's Internet Settings: ProxyServer is "host:port", "host", or the per-scheme
// form "http=host:port;https=host:port" whose "http=" entry counts. False when it names no proxy for
// HTTP or the entry is not a host with an optional valid port.
bool parseProxyServer(const std::string& value, std::string& host, int& port);

// Host, path and file go into the request line as they are: none of them may hold control
// characters or blanks, the host must not be empty and the port must be 1 to 65535.
bool isRequestableTarget(const FetchTarget& target);

// A name that a server may make us write into the scenes folder: a plain file name (printable ASCII
// without blanks, separators, drive colons, wildcards or the other characters Windows refuses in a
// name; no leading dot, no ".."; not a device name such as CON or LPT1 with any extension) ending in
// ".tnt", ".tnz" or ".gz", where what a ".gz" unpacks to is itself a scene name or has no extension.
bool isPlainSceneName(const std::string& name);

// The request bytes: "GET <prefix><path><file> HTTP/1.0", "User-Agent: Korvane/2.2.0", through a
// proxy "Host: <host>:<port>", then "Accept: */*", "Pragma: no-cache" and the empty line, every line
// ended by CR LF. Through a proxy the prefix is "http://<host>:<port>", else empty.
std::string composeRequest(const FetchTarget& target, bool throughProxy);

// A redirect's Location value applied to the target: an "http://" at its start is dropped; a host
// (with an optional ":port") before the first '/' replaces the host and port; the text up to the
// last '/' (when at least two characters follow it) replaces the path; the rest is the file. False
// when the value is empty.
bool applyLocation(const std::string& location, FetchTarget& target);

// The status code of an HTTP status line ("HTTP/1.0 200 OK"), or -1 when the line is not one.
int parseStatusLine(const std::string& line);

// The parts of a reply's header that a download uses. Field names are matched in any letter case.
struct ReplyHeader {
    enum class Length { absent, valid, invalid };
    int status = -1;
    std::string location;  // empty when there is none
    Length length = Length::absent;
    std::uint64_t contentLength = 0;
    bool encoded = false;  // a Transfer-Encoding other than identity: the body is not the file
};
ReplyHeader parseReplyHeader(const std::string& header);

// Whether a download takes a body only with its Content-Length: a plain scene file does, as nothing
// else tells its whole body from one cut short. A ".gz" download is told whole by its own trailers
// as it unpacks, and the list ends with the close.
bool needsContentLength(const std::string& file, bool listMode);

// Reads one reply as it arrives in pieces of any size: finds the header's end across pieces, decides
// from the status line whether a body follows (200), a redirect (301, 302, 303, 307 with a Location)
// or an error (anything else, and a body in a transfer encoding), and hands out the body bytes. A
// body ends with its Content-Length or, without one, when the server closes the connection; a body
// that closes short of its length fails, and so does a reply without a length when one is required.
class ReplyReader {
public:
    static constexpr std::size_t maxHeaderBytes = 8192;
    enum class Step { more, redirect, done, failed };

    // bodyLimit: the largest body accepted (a longer one fails, as soon as its length or its bytes
    // show it); 0 for no limit. lengthRequired: a body without a Content-Length fails at its header.
    explicit ReplyReader(std::uint64_t bodyLimit = 0, bool lengthRequired = false)
        : bodyLimit_(bodyLimit), lengthRequired_(lengthRequired) {}

    // One received piece. Body bytes within it are given as [body, body + bodySize) (inside data).
    Step feed(const char* data, std::size_t size, const char*& body, std::size_t& bodySize);
    // The server closed the connection.
    Step closed();

    bool headerDone() const { return headerDone_; }
    const ReplyHeader& header() const { return header_; }
    std::uint64_t bodyReceived() const { return bodyReceived_; }

private:
    Step takeBody(const char* data, std::size_t size, const char*& body, std::size_t& bodySize);

    std::uint64_t bodyLimit_;
    bool lengthRequired_;
    std::string headerText_;
    bool headerDone_ = false;
    Step final_ = Step::more;
    ReplyHeader header_;
    std::uint64_t bodyReceived_ = 0;
};

// The progress dialog's texts: the size ("%3.2f KB" up to 1048576 bytes, else "%3.2f MB"), the rate
// ("%5.1f KBps" from the bytes received in the given milliseconds) and the shown name (the file name
// up to its first '.').
std::string sizeText(std::uint64_t bytes);
std::string rateText(std::uint64_t bytes, std::uint32_t milliseconds);
std::string shownFileName(const std::string& fileName);

// Downloads whose name ends in ".gz" (any case) are unpacked into the name without it.
bool isGzipName(const std::string& name);
std::string unpackedName(const std::string& name);
// The name a file of one download is written under until it is complete: "<name>.<tag>.part", the
// tag telling the downloads apart so that two downloads of one name never meet each other's files.
std::string partName(const std::string& name, const std::string& tag);

// True when `name` names one of a folder's entries as Windows compares names: in any letter case, by
// the entry's name or by its short 8.3 alias.
bool namesFolderEntry(const std::vector<FolderEntry>& entries, const std::string& name);
// True when a download of `file` would write over an entry of its folder: its own name, or for a
// ".gz" download the name it unpacks to, names one. A download never replaces an existing file.
bool wouldReplaceEntry(const std::vector<FolderEntry>& entries, const std::string& file);
