// The rules of a download: reading a reply in pieces, the bodies taken only with their length, the
// status line, redirects, the request bytes, the names a server may make us write, the proxy and
// server settings, and the dialog's texts.
#include "saver/fetch/FetchRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Step = ReplyReader::Step;

// Gives the failure messages of the split test a word in place of a number. The return after the
// switch serves a value that matches no case.
const char* stepName(Step s) {
    switch (s) {
    case Step::more: return "more";
    case Step::redirect: return "redirect";
    case Step::done: return "done";
    case Step::failed: return "failed";
    }
    return "?";
}

// What one reply led to: the last step, the body bytes of all feeds joined, and the Location as
// the header holds it, whether or not the step is a redirect.
struct Outcome {
    Step step = Step::more;
    std::string body;
    std::string location;
};

// Feeds the pieces until the reader decides; when they run out first, the server closes.
Outcome readReply(const std::vector<std::string>& pieces, std::uint64_t limit, bool lengthRequired = false) {
    // A fresh reader for each call, so that nothing carries over from one split of a reply to the
    // next.
    ReplyReader reader(limit, lengthRequired);
    Outcome out;
    for (const std::string& piece : pieces) {
        // Reset for each piece, so that a count from the feed before cannot be appended a second
        // time.
        const char* body = nullptr;
        std::size_t size = 0;
        out.step = reader.feed(piece.data(), piece.size(), body, size);
        // Appended before the step is looked at, because the deciding piece can carry body too: a
        // whole reply in one piece gives "hello" and done from the same call.
        out.body.append(body, size);
        if (out.step != Step::more) break;
    }
    // Only an undecided reply gets to the close. A body without a length turns from more to done
    // here, and 5 bytes of a stated 10 turn to failed.
    if (out.step == Step::more) out.step = reader.closed();
    out.location = reader.header().location;
    return out;
}

// The reply cut at every position into two pieces, and into pieces of one byte.
std::vector<std::vector<std::string>> everySplit(const std::string& reply) {
    std::vector<std::vector<std::string>> splits;
    // The cut runs from 0 to the size inclusive, so the first or the last piece can be empty and
    // feeding no bytes must change nothing. "ab" gives {"", "ab"}, {"a", "b"} and {"ab", ""}; the
    // pieces of one byte follow as a last entry.
    for (std::size_t cut = 0; cut <= reply.size(); ++cut) splits.push_back({reply.substr(0, cut), reply.substr(cut)});
    std::vector<std::string> bytes;
    for (char c : reply) bytes.emplace_back(1, c);
    splits.push_back(bytes);
    return splits;
}

// Each row is one reply with the outcome it must have at every cut, so a line end, a field name or
// the empty line split between two feeds must not matter. Among the lengths, 18446744073709551616
// is 2 to the 64th, one more than a std::uint64_t holds, and must fail rather than wrap to 0.
TEST(ReplyReader, DecidesTheSameWhereverTheReplyIsCut) {
    const std::string ok = "HTTP/1.0 200 OK\r\n";
    struct Case {
        const char* what;
        std::string reply;
        // 0 means no limit. With 4, "abcd" passes and "abcde" fails, whether the excess is stated
        // by Content-Length or only shows as the bytes come in.
        std::uint64_t limit;
        Step step;
        const char* body;  // the body handed out; null: not checked (a body that fails part way)
        std::string location;
    } cases[] = {
        {"length", ok + "Content-Length: 5\r\n\r\nhello", 0, Step::done, "hello", ""},
        {"bytes past the length", ok + "Content-Length: 2\r\n\r\nhello", 0, Step::done, "he", ""},
        {"empty body", ok + "Content-Length: 0\r\n\r\n", 0, Step::done, "", ""},
        {"no length: until the close", ok + "Server: x\r\n\r\nabc\r\n\r\ndef", 0, Step::done, "abc\r\n\r\ndef", ""},
        {"short body", ok + "Content-Length: 10\r\n\r\nhello", 0, Step::failed, nullptr, ""},
        {"field names in any case", ok + "content-LENGTH:   3  \r\n\r\nabcdef", 0, Step::done, "abc", ""},
        {"HTTP/1.1", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx", 0, Step::done, "x", ""},
        {"negative length", ok + "Content-Length: -5\r\n\r\nhello", 0, Step::failed, "", ""},
        {"garbage length", ok + "Content-Length: 5x\r\n\r\nhello", 0, Step::failed, "", ""},
        {"empty length", ok + "Content-Length:\r\n\r\nhello", 0, Step::failed, "", ""},
        {"overflowing length", ok + "Content-Length: 18446744073709551616\r\n\r\n", 0, Step::failed, "", ""},
        {"two different lengths", ok + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab", 0, Step::failed, "", ""},
        {"two equal lengths", ok + "Content-Length: 2\r\nContent-Length: 2\r\n\r\nab", 0, Step::done, "ab", ""},
        {"404", "HTTP/1.0 404 Not Found\r\nContent-Length: 3\r\n\r\nnot", 0, Step::failed, "", ""},
        {"500 without a body", "HTTP/1.0 500 Oops\r\n\r\n", 0, Step::failed, "", ""},
        {"not HTTP", "hello there\r\n\r\nbody", 0, Step::failed, "", ""},
        {"LF-only header never ends", "HTTP/1.0 200 OK\n\nbody", 0, Step::failed, "", ""},
        {"closed inside the header", ok + "Content-Le", 0, Step::failed, "", ""},
        {"302", "HTTP/1.0 302 Found\r\nLocation: http://h:81/a/b.tnt\r\n\r\n", 0, Step::redirect, "",
         "http://h:81/a/b.tnt"},
        {"301", "HTTP/1.0 301 Moved\r\nlocation:/x/y.tnt\r\nContent-Length: 4\r\n\r\nmove", 0, Step::redirect, "",
         "/x/y.tnt"},
        {"303", "HTTP/1.0 303 See Other\r\nLocation: c.tnt\r\n\r\n", 0, Step::redirect, "", "c.tnt"},
        {"307", "HTTP/1.1 307 Temporary\r\nLocation: d.tnt\r\n\r\n", 0, Step::redirect, "", "d.tnt"},
        {"302 without a Location", "HTTP/1.0 302 Found\r\n\r\n", 0, Step::failed, "", ""},
        {"302 with an empty Location", "HTTP/1.0 302 Found\r\nLocation: \r\n\r\n", 0, Step::failed, "", ""},
        {"304 is no redirect", "HTTP/1.0 304 Not Modified\r\nLocation: e.tnt\r\n\r\n", 0, Step::failed, "", "e.tnt"},
        {"chunked", ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 0, Step::failed, "", ""},
        {"chunked beside a length", ok + "Content-Length: 5\r\ntransfer-encoding: Chunked\r\n\r\nhello", 0,
         Step::failed, "", ""},
        {"another transfer coding", ok + "Transfer-Encoding: gzip\r\n\r\nhello", 0, Step::failed, "", ""},
        {"identity is the body as sent", ok + "Transfer-Encoding: Identity \r\nContent-Length: 2\r\n\r\nhi", 0,
         Step::done, "hi", ""},
        {"Location on a 200 is ignored", ok + "Location: f.tnt\r\nContent-Length: 1\r\n\r\nz", 0, Step::done, "z",
         "f.tnt"},
        {"list limit: length at the limit", ok + "Content-Length: 4\r\n\r\nabcd", 4, Step::done, "abcd", ""},
        {"list limit: length beyond", ok + "Content-Length: 5\r\n\r\nabcde", 4, Step::failed, "", ""},
        {"list limit: no length, at the limit", ok + "\r\nabcd", 4, Step::done, "abcd", ""},
        {"list limit: no length, beyond", ok + "\r\nabcde", 4, Step::failed, nullptr, ""},
    };
    for (const Case& c : cases) {
        for (const auto& pieces : everySplit(c.reply)) {
            const Outcome out = readReply(pieces, c.limit);
            // An assertion, so a wrong step ends the test at once instead of repeating itself for
            // every other cut. The number of pieces and the size of the first one tell which split
            // it was.
            ASSERT_EQ(out.step, c.step) << c.what << " in " << pieces.size() << " pieces, first "
                                        << pieces[0].size() << " bytes: " << stepName(out.step);
            // The null check is also needed because a std::string must not be compared with a null
            // pointer.
            if (c.body) {
                EXPECT_EQ(out.body, c.body) << c.what;
            }
            // Checked for replies that are no redirect as well: the 304 row fails and the 200 row
            // is done, yet both keep their Location in the header. The step decides whether it
            // counts, not the presence of the field.
            EXPECT_EQ(out.location, c.location) << c.what;
        }
    }
}

// Covers both sides of maxHeaderBytes: a header of exactly that size is read, and a longer one is
// refused while it still comes in, so that a server which never ends its header cannot keep the
// reader waiting.
TEST(ReplyReader, AHeaderEndsWithinItsLimitOrFailsWithoutWaitingForTheClose) {
    const std::string start = "HTTP/1.0 200 OK\r\nX: ";
    const std::string end = "\r\n\r\n";
    // Pads one field so that the header has exactly `total` bytes. The start takes 20 and the end
    // 4, so header(100) holds 76 times 'a'. A total under 24 would wrap the unsigned subtraction.
    const auto header = [&](std::size_t total) {
        return start + std::string(total - start.size() - end.size(), 'a') + end;
    };
    // The piece size changes where in a piece the limit falls; with one byte at a time it is met
    // exactly.
    for (std::size_t piece : {std::size_t(1), std::size_t(700), std::size_t(8192)}) {
        // A header of exactly the limit (its empty line included) is read.
        const std::string fits = header(ReplyReader::maxHeaderBytes) + "body";
        std::vector<std::string> pieces;
        // substr shortens the last piece by itself when fewer than `piece` bytes are left.
        for (std::size_t at = 0; at < fits.size(); at += piece) pieces.push_back(fits.substr(at, piece));
        Outcome out = readReply(pieces, 0);
        // This header states no length, so done comes from the closed() call of readReply after
        // the last piece.
        EXPECT_EQ(out.step, Step::done) << piece;
        EXPECT_EQ(out.body, "body") << piece;

        // One byte more fails, and so does an endless header: as the limit is reached, not at the close.
        for (const std::string& reply : {header(ReplyReader::maxHeaderBytes + 1), start + std::string(20000, 'a')}) {
            // Fed by hand and not through readReply, which would call closed() at the end and so
            // hide a reader that fails only at the close.
            ReplyReader reader;
            Step step = Step::more;
            std::size_t fed = 0;
            while (fed < reply.size() && step == Step::more) {
                const char* body = nullptr;
                std::size_t size = 0;
                const std::string p = reply.substr(fed, piece);
                step = reader.feed(p.data(), p.size(), body, size);
                fed += p.size();
            }
            EXPECT_EQ(step, Step::failed) << piece;
            // The reader sees a piece as a whole, so it may overshoot the limit by one piece at
            // most. With pieces of one byte the failure must come by byte maxHeaderBytes + 1.
            EXPECT_LE(fed, ReplyReader::maxHeaderBytes + piece) << piece;
        }
    }
}

// A decision is final: neither further bytes nor the close may change the step, the bytes handed
// out or the count of the body.
TEST(ReplyReader, HandsOutNothingMoreOnceDecided) {
    ReplyReader reader;
    const std::string reply = "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc";
    const char* body = nullptr;
    std::size_t size = 0;
    ASSERT_EQ(reader.feed(reply.data(), reply.size(), body, size), Step::done);
    EXPECT_EQ(std::string(body, size), "abc");
    EXPECT_EQ(reader.feed("more", 4, body, size), Step::done);
    // The size still held 3 from the first feed, so this shows that a feed after the decision sets
    // it to 0 and does not merely leave it alone.
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(reader.closed(), Step::done);
    // Counts the 3 bytes of the body but not the 4 bytes fed after it.
    EXPECT_EQ(reader.bodyReceived(), 3u);
}

// A plain scene's body counts only with the length its reply states: nothing else tells it whole
// from cut short. A ".gz" download (its trailers tell) and the list may end with the close.
TEST(ReplyReader, ABodyThatNeedsItsLengthIsNeverTakenWithoutOne) {
    // List mode outweighs the name: "Ocean.tnt" needs a length as a download and none as a list.
    // The ".gz" ending is matched in any letter case.
    struct Need {
        const char* file;
        bool listMode;
        bool needs;
    } needs[] = {
        {"Ocean.tnt", false, true},      {"Ocean.tnz", false, true},          {"Ocean.tnt.gz", false, false},
        {"Ocean.tnt.GZ", false, false},  {"KorvaList.txt", true, false},      {"Ocean.tnt", true, false},
    };
    for (const Need& n : needs) EXPECT_EQ(needsContentLength(n.file, n.listMode), n.needs) << n.file;

    struct Case {
        const char* what;
        std::string reply;
        Step required;    // the length required
        Step optional;    // not required
        const char* body;  // handed out when the length is required
    } cases[] = {
        {"no length, the whole body", "HTTP/1.0 200 OK\r\n\r\nthe whole body", Step::failed, Step::done, ""},
        {"no length, nothing", "HTTP/1.0 200 OK\r\n\r\n", Step::failed, Step::done, ""},
        {"a length, the body", "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nbody", Step::done, Step::done, "body"},
        {"a length of 0", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", Step::done, Step::done, ""},
        {"a length, cut short", "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nbody", Step::failed, Step::failed, "body"},
        {"a redirect without a length", "HTTP/1.0 302 Found\r\nLocation: /x/a.tnt\r\n\r\n", Step::redirect,
         Step::redirect, ""},
    };
    for (const Case& c : cases) {
        for (const std::vector<std::string>& pieces : everySplit(c.reply)) {
            // The limit is 0 here, so only the missing or unmet length can make a reply fail.
            const Outcome out = readReply(pieces, 0, true);
            EXPECT_EQ(out.step, c.required) << c.what << ", first piece " << pieces[0].size();
            // Without a length the expected body is empty although bytes came: the reply is
            // refused before any of them is handed out. Cut short, 4 of 9 stated bytes are handed
            // out first and the failure comes with the close, so whoever takes the bytes must wait
            // for done before trusting them.
            EXPECT_EQ(out.body, c.body) << c.what << ", first piece " << pieces[0].size();
            // The same pieces read again without the requirement, to show that it alone makes the
            // difference: "the whole body" is then done at the close.
            EXPECT_EQ(readReply(pieces, 0, false).step, c.optional) << c.what << ", first piece " << pieces[0].size();
        }
    }
}

// A status line is "HTTP/", digits on both sides of a dot, one space and exactly three digits; the
// reason may be absent. So "HTTP/10.23 201 Created" gives 201, while "HTTP/1 200 OK", two spaces,
// lower case or a code of 2 or 4 digits give -1.
TEST(StatusLine, ReadsTheCodeOfHttpStatusLinesOnly) {
    struct Case {
        const char* line;
        int status;
    } cases[] = {
        {"HTTP/1.0 200 OK", 200},          {"HTTP/1.1 404 Not Found", 404}, {"HTTP/1.0 302", 302},
        {"HTTP/10.23 201 Created", 201},   {"HTTP/1.0 20 OK", -1},          {"HTTP/1.0 2000 OK", -1},
        {"HTTP/1.0  200 OK", -1},          {"HTTP/1 200 OK", -1},           {"http/1.0 200 OK", -1},
        {"ICY 200 OK", -1},                {"HTTP/1.0 2x0 OK", -1},         {"", -1},
        {"HTTP/.0 200 OK", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(parseStatusLine(c.line), c.status) << c.line;
}

// A Location changes the current target in place. A full URL replaces all four fields, a value
// with a leading '/' replaces path and file, and a bare name replaces the file only. The path
// keeps its slash at both ends, so path and file joined give the address on the server.
TEST(Location, RedirectsToWhatTheValueNames) {
    const FetchTarget start{"updates.korvane.example", 80, "/updates/saver2/", "KorvaList.txt"};
    struct Case {
        const char* location;
        bool applied;
        FetchTarget expected;
    } cases[] = {
        {"http://127.0.0.1:8080/moved/b.tnt", true, {"127.0.0.1", 8080, "/moved/", "b.tnt"}},
        {"http://mirror.example/x/y/c.tnt.gz", true, {"mirror.example", 80, "/x/y/", "c.tnt.gz"}},
        {"HTTP://Mirror/A.TNT", true, {"Mirror", 80, "/", "A.TNT"}},
        {"/other/d.tnt", true, {"updates.korvane.example", 80, "/other/", "d.tnt"}},
        {"e.tnt", true, {"updates.korvane.example", 80, "/updates/saver2/", "e.tnt"}},
        // A port of one character is not taken; the host is cut at the ':' all the same.
        {"http://h:8/f.tnt", true, {"h", 80, "/", "f.tnt"}},
        // A port that is no number leaves a target that cannot be requested.
        {"http://h:http/g.tnt", true, {"h", 0, "/", "g.tnt"}},
        // One character after the last '/' is not a file: the path stays and the rest is the file.
        {"/x/a", true, {"updates.korvane.example", 80, "/updates/saver2/", "/x/a"}},
        // A host must have two characters at least; one is taken as part of the file.
        {"http://h/", true, {"updates.korvane.example", 80, "/updates/saver2/", "h/"}},
        {"", false, start},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row, since applyLocation writes into its argument and a relative
        // value builds on what is there.
        FetchTarget t = start;
        // True says only that the value was taken, not that it can be requested: "h:http" is
        // applied with port 0, which isRequestableTarget refuses. An empty value gives false and
        // leaves the target as it was.
        EXPECT_EQ(applyLocation(c.location, t), c.applied) << c.location;
        EXPECT_EQ(t.host, c.expected.host) << c.location;
        EXPECT_EQ(t.port, c.expected.port) << c.location;
        EXPECT_EQ(t.path, c.expected.path) << c.location;
        EXPECT_EQ(t.file, c.expected.file) << c.location;
    }
}

TEST(Request, IsComposedByteForByteDirectAndThroughAProxy) {
    const FetchTarget t{"updates.korvane.example", 80, "/updates/saver2/", "KorvaList.txt"};
    // Direct, the server is already known from the connection, so the request line carries only
    // path and file, and no Host line is sent. HTTP/1.0 does not demand one.
    EXPECT_EQ(composeRequest(t, false),
              "GET /updates/saver2/KorvaList.txt HTTP/1.0\r\n"
              "User-Agent: Korvane/2.2.0\r\n"
              "Accept: */*\r\n"
              "Pragma: no-cache\r\n"
              "\r\n");
    const FetchTarget other{"mirror.example", 8080, "/x/", "Ocean.tnt.gz"};
    // A proxy learns from the request line where to connect, so host and port stand there in full
    // and again in the Host line.
    EXPECT_EQ(composeRequest(other, true),
              "GET http://mirror.example:8080/x/Ocean.tnt.gz HTTP/1.0\r\n"
              "User-Agent: Korvane/2.2.0\r\n"
              "Host: mirror.example:8080\r\n"
              "Accept: */*\r\n"
              "Pragma: no-cache\r\n"
              "\r\n");
    // No fixed buffer: a long name is composed whole.
    const std::string name = std::string(10000, 'n') + ".tnt";
    EXPECT_EQ(composeRequest({"h", 80, "/", name}, false),
              "GET /" + name + " HTTP/1.0\r\nUser-Agent: Korvane/2.2.0\r\nAccept: */*\r\nPragma: no-cache\r\n\r\n");
}

// Each refused character would alter the request text: a space ends the address in the request
// line, and a line break starts a header field of the server's choosing. Control bytes, 0x7f and
// bytes above ASCII are refused as well, in host, path or file alike where a row tries them. Ports
// 80 and 65535 pass, 0 and 65536 do not.
TEST(Request, RefusesTargetsThatWouldChangeTheRequest) {
    struct Case {
        FetchTarget target;
        bool requestable;
    } cases[] = {
        {{"h", 80, "/u/", "a.tnt"}, true},
        {{"h", 65535, "/u/", "KorvaList.txt"}, true},
        {{"", 80, "/u/", "a.tnt"}, false},
        {{"h", 0, "/u/", "a.tnt"}, false},
        {{"h", 65536, "/u/", "a.tnt"}, false},
        {{"h x", 80, "/u/", "a.tnt"}, false},
        {{"h", 80, "/u v/", "a.tnt"}, false},
        {{"h", 80, "/u/", "a b.tnt"}, false},
        {{"h", 80, "/u/", "a.tnt\r\nX: injected"}, false},
        {{"h\n", 80, "/u/", "a.tnt"}, false},
        {{"h", 80, "/u/\t", "a.tnt"}, false},
        {{"h", 80, "/u/", std::string("a\0.tnt", 6)}, false},
        {{"h", 80, "/u/", "a\x7f.tnt"}, false},
        {{"h", 80, "/u/", "caf\xe9.tnt"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isRequestableTarget(c.target), c.requestable) << c.target.host << c.target.path << c.target.file;
}

// The name of a scene comes from outside and becomes a file on disk, so it is matched against what
// is allowed: a scene ending, or ".gz" over a scene name or a plain stem. "Ocean.gz" passes, but
// "x.dll.gz" does not, as it would unpack to a DLL.
TEST(SceneNames, OnlyPlainSceneFileNamesMayBeWritten) {
    // Includes near misses that must stay usable: "con1", "COM10" and "LPT00" only resemble device
    // names, and "a.gz.tnt" has its ".gz" in the middle.
    const char* accepted[] = {
        "Ocean.tnt", "ocean.TNT", "a.tnz", "Ocean.tnt.gz", "Ocean.tnz.gz", "Ocean.gz", "x.y.tnt", "Deep-Sea_2.tnt",
        "con1.tnt", "COM10.tnt", "LPT00.tnt", "x~1.tnt", "a.gz.tnt",
    };
    // Windows takes a device name with any extension as the device, so "aux.tnt.gz" is refused
    // like "NUL". A ':' would name a drive or a stream, and Windows drops a dot or space at the
    // end, so "x.tnt." would be written under another name than the one checked.
    const char* refused[] = {
        "", "a/b.tnt", "..\\x.tnt", "a\\b.tnt", "C:x.tnt", "x.tnt:stream", "CON.tnt", "con.tnt", "PRN.tnt",
        "aux.tnt.gz", "NUL", "COM1.tnt", "lpt9.tnt", "COM0.tnt", "com0.tnt.gz", "LPT0.tnt", "lpt0.tnz", "CONIN$.tnt", "x.dll", "x.tnt.exe", "x.exe", "opengl32.dll",
        "3dfxvgl.dll.gz", "x.dll.gz", "x.scr", ".tnt", ".hidden.tnt", "..tnt", "a..tnt", "a*.tnt", "a?.tnt",
        "a\".tnt", "a<b.tnt", "a>b.tnt", "a|b.tnt", "a b.tnt", "a\t.tnt", "a\r\n.tnt", "x.tnt ", "x.tnt.",
        "caf\xe9.tnt", "KorvaList.txt", ".gz", "a.tnt.gz.exe",
    };
    for (const char* name : accepted) EXPECT_TRUE(isPlainSceneName(name)) << name;
    for (const char* name : refused) EXPECT_FALSE(isPlainSceneName(name)) << name;
    // 304 characters, more than the 255 that a Windows file name can have.
    EXPECT_FALSE(isPlainSceneName(std::string(300, 'a') + ".tnt"));
    // The explicit length 7 keeps the NUL inside the string. Windows calls that take a C string
    // would end this name at "a".
    EXPECT_FALSE(isPlainSceneName(std::string("a\0b.tnt", 7)));
}

// Both parsers read "host" or "host:port", with 80 when the port is absent or empty, and refuse a
// port that is not a number from 1 to 65535 as a whole: "8o" is not read as 8. The proxy text may
// also be a list divided by ';', of which the "http=" entry counts in any letter case; a list
// without one is refused.
TEST(ServerSettings, HostAndPortOfTheUpdateServerAndTheProxy) {
    struct Case {
        bool proxy;  // read as ProxyServer, else as the update server setting
        const char* text;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {false, "updates.korvane.example", true, "updates.korvane.example", 80},
        {false, "127.0.0.1:8080", true, "127.0.0.1", 8080},
        {false, " mirror:81 ", true, "mirror", 81},
        {false, "mirror:", true, "mirror", 80},
        {false, "mirror:0", false, "", 0},
        {false, "mirror:65536", false, "", 0},
        {false, "mirror:-1", false, "", 0},
        {false, "mirror:8o", false, "", 0},
        {false, ":8080", false, "", 0},
        {false, "", false, "", 0},
        {true, "proxy:8080", true, "proxy", 8080},
        {true, "10.0.0.1", true, "10.0.0.1", 80},
        {true, "http=10.0.0.1:3128;https=10.0.0.2:443", true, "10.0.0.1", 3128},
        {true, "https=10.0.0.2:443; HTTP=proxy:81 ;ftp=f:21", true, "proxy", 81},
        {true, "https=10.0.0.2:443", false, "", 0},
        {true, "http=", false, "", 0},
        {true, "proxy:x", false, "", 0},
        {true, "", false, "", 0},
    };
    for (const Case& c : cases) {
        // Start values that no row expects, so a parser that returns true without setting host or
        // port is caught.
        std::string host = "unchanged";
        int port = -7;
        const bool ok = c.proxy ? parseProxyServer(c.text, host, port) : parseHostAndPort(c.text, host, port);
        ASSERT_EQ(ok, c.ok) << c.text;
        // After a refusal the outputs are not compared, so the "" and 0 in those rows state
        // nothing about them.
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
    // The registry value may carry bytes after its NUL.
    std::string host;
    int port = 0;
    // The length 10 takes in the NUL and the six bytes "junk:1" after it; reading must stop at the
    // NUL and give port 9.
    ASSERT_TRUE(parseProxyServer(std::string("p:9\0junk:1", 10), host, port));
    EXPECT_EQ(host, "p");
    EXPECT_EQ(port, 9);
}

TEST(ProgressTexts, SizeRateAndShownName) {
    // KB holds up to and including 1048576 bytes, and one byte more switches to MB. 5767168 /
    // 1048576 is 5.50. The last size is more than a signed 32-bit number holds, so it would show a
    // narrowed count.
    struct SizeCase {
        std::uint64_t bytes;
        const char* text;
    } sizes[] = {
        {0, "0.00 KB"},        {512, "0.50 KB"},        {1048576, "1024.00 KB"},
        {1048577, "1.00 MB"},  {5767168, "5.50 MB"},    {3000000000ull, "2861.02 MB"},
    };
    for (const SizeCase& c : sizes) EXPECT_EQ(sizeText(c.bytes), c.text) << c.bytes;
    // The second argument is in milliseconds: 10240 bytes in 1000 ms are 10.0 KB a second, and
    // 1536 bytes in 1500 ms are 1.0. The number is padded to five characters.
    EXPECT_EQ(rateText(10240, 1000), " 10.0 KBps");
    EXPECT_EQ(rateText(1536, 1500), "  1.0 KBps");
    EXPECT_EQ(rateText(0, 1000), "  0.0 KBps");
    // No time passed yet gives a rate of 0 instead of a division by zero.
    EXPECT_EQ(rateText(100, 0), "  0.0 KBps");
    EXPECT_EQ(shownFileName("Ocean.tnt.gz"), "Ocean");
    EXPECT_EQ(shownFileName("KorvaList.txt"), "KorvaList");
    EXPECT_EQ(shownFileName("noext"), "noext");
}

// Only a ".gz" at the end counts, in any letter case, and something must stand before it: ".gz"
// alone would unpack to an empty name. A name that is not gzip comes back unchanged from
// unpackedName.
TEST(Unpacking, GzipNamesAndWhatTheyBecome) {
    struct Case {
        const char* name;
        bool gzip;
        const char* unpacked;
    } cases[] = {
        {"Ocean.tnt.gz", true, "Ocean.tnt"}, {"Ocean.tnt.GZ", true, "Ocean.tnt"}, {"Ocean.gz", true, "Ocean"},
        {"Ocean.tnt", false, "Ocean.tnt"},   {"Ocean.tnz", false, "Ocean.tnz"},   {".gz", false, ".gz"},
        {"a.gz.tnt", false, "a.gz.tnt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isGzipName(c.name), c.gzip) << c.name;
        EXPECT_EQ(unpackedName(c.name), c.unpacked) << c.name;
    }
    // The tag goes between the full name and ".part". unpackingInto in the test helpers relies on
    // this form to tell packed from unpacked temporary files.
    EXPECT_EQ(partName("Ocean.tnt.gz", "3f0-12"), "Ocean.tnt.gz.3f0-12.part");
}

// A download is checked under the name it arrives with and the name it unpacks to, against both
// names of each entry. "Old.tnt.gz" collides as it stands, and "LONGSC~1.TNT.gz" collides through
// its unpacked name and the short alias.
TEST(FolderNames, ADownloadNeverWritesOverAnEntryOfItsFolder) {
    // Each entry is the long name and its short alias, the latter empty where there is none.
    const std::vector<FolderEntry> entries = {
        {"mesa.tnt", ""}, {"LongSceneName.tnt", "LONGSC~1.TNT"}, {"Scenes", ""}, {"Old.tnt.gz", ""}};
    struct Case {
        const char* file;
        bool replaces;
    } cases[] = {
        {"mesa.tnt", true},
        {"MESA.TNT", true},           // Windows names files in any letter case
        {"MESA.TNT.gz", true},        // unpacks to an installed name
        {"mesa.tnt.GZ", true},
        {"LongSceneName.TNT", true},
        {"longsc~1.tnt", true},       // the short alias names the long file
        {"LONGSC~1.TNT.gz", true},
        {"scenes", true},             // a folder
        {"Old.tnt.gz", true},
        {"Old.tnt", false},           // writes no ".gz"
        {"LONGSC~2.TNT", false},
        {"esa.tnt", false},
        {"mesa.tn", false},
        {"Ocean.tnt.gz", false},
    };
    // Names are compared whole, so "esa.tnt" and "mesa.tn" do not collide with "mesa.tnt".
    for (const Case& c : cases) EXPECT_EQ(wouldReplaceEntry(entries, c.file), c.replaces) << c.file;
    EXPECT_FALSE(wouldReplaceEntry({}, "mesa.tnt"));
}

}  // namespace
