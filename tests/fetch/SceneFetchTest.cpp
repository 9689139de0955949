// Downloads against the scripted HTTP server: the exact request bytes, direct and through the
// system's proxy; replies in pieces, redirects, errors, gzip scenes, bodies with and without their
// length; names a server must not make us write; what must not be written (past the size bound, in a
// transfer coding, over an installed scene, a gzip that does not unpack whole); and Cancel during a
// stalled download and during an unpack. Every case checks the result
// the owner received (exactly one message), the list body, the requests the server saw and the exact
// set of files left in the scenes folder.
#include "FetchTestUtil.h"

#include "resources/saver/SaverDialogIds.h"
#include "saver/fetch/FetchRules.h"
#include "saver/fetch/SceneFetch.h"
#include "tests/support/WineTestUtil.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using fetchtest::Route;

constexpr int kWaitMs = 20000;

// The cases hand fetch just "KorvaList.txt" or a scene's name, and the directory
// "/updates/saver2/" has to appear in the request by itself, so the routes and expected requests
// spell out the whole path.
const std::string listPath = "/updates/saver2/KorvaList.txt";

// The search resumes behind the text just put in, so a replacement that itself contains the
// searched text is not expanded again. The searched text must not be empty, because find would
// then match at each position and the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Gives the header alone, and the caller appends the body, whole or in pieces. The length is that
// of the body passed here, so a short transfer is scripted by passing all of sceneBytes and then
// sending just 20000 of its bytes.
std::string ok(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
}

// These requests are compared as whole strings, so the order of the header lines counts as much as
// their text. A direct request has no Host line, while the requests expected through a proxy carry
// one after User-Agent.
std::string directRequest(const std::string& target) {
    return "GET " + target + " HTTP/1.0\r\nUser-Agent: Korvane/2.2.0\r\nAccept: */*\r\nPragma: no-cache\r\n\r\n";
}

// Cuts bytes into n pieces of about equal size.
std::vector<std::string> cut(const std::string& bytes, std::size_t n) {
    std::vector<std::string> pieces;
    // Rounding up keeps the count from exceeding n: 40000 bytes in 3 give a size of 13334 and
    // pieces of 13334, 13334 and 13332. Few bytes can give fewer pieces (4 bytes in 3 make two),
    // and empty input gives none.
    const std::size_t size = (bytes.size() + n - 1) / n;
    for (std::size_t at = 0; at < bytes.size(); at += size) pieces.push_back(bytes.substr(at, size));
    return pieces;
}

// Puts a header piece in front of the pieces of a body, so that the header arrives apart from the
// first body bytes. The first list is taken by value and extended, which lets the table pass a
// braced temporary.
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// These constants are initialised from top to bottom, and gzipScene is packed from sceneBytes, so
// it has to stay below it. A successful gzip case therefore expects exactly sceneBytes in the
// unpacked file.
const std::string sceneBytes = fetchtest::patternBytes(40000, 1);
const std::string listBody = "Korvane new scenes\r\nOcean.tnt.gz\t\tThe deep sea\r\nMesa.tnt\t\tDesert\r\n";
const std::string gzipScene = fetchtest::gzipBytes(sceneBytes);

// Flips four bits of the middle byte and keeps the size, so Content-Length still fits and the
// transfer itself completes. What fails is the unpacking. The result is the same on each call,
// which lets the table call it once for the header and once for the body.
std::string corruptGzip() {
    std::string bytes = gzipScene;
    bytes[bytes.size() / 2] ^= 0x55;
    return bytes;
}

// What one fetch left behind. The -1 is none of the results 0 to 3, so a dialog that never
// returned a value cannot pass for a finished one. The messages are a list, so that a second one,
// or none, shows up in the comparison.
struct Outcome {
    int returned = -1;
    std::vector<int> messages;
    std::string response;
};

// Runs one SceneFetch at a time against the scripted server and collects what its owner window
// received. The tests share the proxy and update server settings, which outlive a fixture object,
// so SetUp puts them into a known state before each test.
class SceneFetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes the test framework skip the test body, so without the
        // scripted server a test stops with this one message instead of a row of failed fetches.
        ASSERT_TRUE(server.available()) << "run under script_server.py";
        folder = fetchtest::freshFolder("vantrel-fetch");
        fetchtest::clearProxy();
        fetchtest::useUpdateServer(server.address());
        // Throws away requests recorded before this test, since the tests compare the number of
        // requests exactly.
        server.takeRequests();
    }
    // Runs even after a fatal failure in the test body. The wait comes before the members are
    // destroyed, because a worker still running could otherwise outlive the owner window that its
    // fetch reports to.
    void TearDown() override {
        fetchtest::clearProxy();
        fetchtest::waitForWorkers(kWaitMs);
    }

    // bound: the size bound of the download, 0 for its default.
    Outcome fetch(const std::string& file, bool listMode, std::uint64_t bound = 0) {
        // The owner is cleared first and its messages are read last, after the workers have ended,
        // so that a late second message is still counted. The download object stays alive
        // throughout that wait. In list mode the folder is empty and the body is returned through
        // response().
        Outcome out;
        owner.clear();
        SceneFetch download;
        download.setupFetch(file.c_str(), listMode ? "" : folder.c_str(), GetModuleHandleA(nullptr), owner.window());
        if (listMode) download.setListMode(1);
        if (bound != 0) download.setSizeBound(bound);
        out.returned = download.showFetchDialog();
        out.response = download.response().str();
        EXPECT_TRUE(fetchtest::waitForWorkers(kWaitMs));
        out.messages = owner.results();
        return out;
    }

    fetchtest::ScriptedServer server;
    fetchtest::ResultOwner owner;
    std::string folder;
};

// Each case sets the server, proxy and script, fetches once, then compares result, messages,
// response, files and requests. A redirected scene is stored under the name in the Location:
// asking for Old.tnt leaves New.tnt. A missing Content-Length is accepted for a list and for a
// gzip, whose trailer shows that it is whole, but not for a plain scene, where a cut could not be
// noticed.
TEST_F(SceneFetchTest, CasesOfTheTable) {
    const std::string port = std::to_string(server.port());
    enum Proxy { none, plain, perScheme };
    struct Case {
        const char* what;
        const char* updateServer;  // "{addr}" is the scripted server's address, "{port}" its port
        Proxy proxy;
        std::vector<Route> routes;
        std::string file;
        bool listMode;
        int result;
        std::string response;                        // list mode
        std::map<std::string, std::string> files;    // name: bytes ("*" when only its presence counts)
        std::vector<std::string> requests;           // exact bytes, or "*" for any
    } cases[] = {
        {"a list in several pieces, the direct request byte for byte", "{addr}", none,
         {{listPath, join({ok(listBody)}, cut(listBody, 3))}}, "KorvaList.txt", true, fetchDone, listBody, {},
         {directRequest(listPath)}},
        {"the proxy request byte for byte", "updates.korvane.example", plain,
         {{"http://updates.korvane.example:80" + listPath, {ok(listBody) + listBody}}}, "KorvaList.txt", true,
         fetchDone, listBody, {},
         {"GET http://updates.korvane.example:80/updates/saver2/KorvaList.txt HTTP/1.0\r\n"
          "User-Agent: Korvane/2.2.0\r\nHost: updates.korvane.example:80\r\nAccept: */*\r\n"
          "Pragma: no-cache\r\n\r\n"}},
        {"the http entry of a per-scheme proxy", "mirror.example:8080", perScheme,
         {{"http://mirror.example:8080/updates/saver2/Ocean.tnt", join({ok(sceneBytes)}, cut(sceneBytes, 2))}},
         "Ocean.tnt", false, fetchDone, "", {{"Ocean.tnt", sceneBytes}},
         {"GET http://mirror.example:8080/updates/saver2/Ocean.tnt HTTP/1.0\r\n"
          "User-Agent: Korvane/2.2.0\r\nHost: mirror.example:8080\r\nAccept: */*\r\nPragma: no-cache\r\n\r\n"}},
        {"a scene file", "{addr}", none, {{"/updates/saver2/Mesa.tnt", join({ok(sceneBytes)}, cut(sceneBytes, 3))}},
         "Mesa.tnt", false, fetchDone, "", {{"Mesa.tnt", sceneBytes}}, {directRequest("/updates/saver2/Mesa.tnt")}},
        {"a gzip scene is unpacked and its .gz deleted", "{addr}", none,
         {{"/updates/saver2/Ocean.tnt.gz", {ok(gzipScene) + gzipScene}}}, "Ocean.tnt.gz", false, fetchDone, "",
         {{"Ocean.tnt", sceneBytes}}, {"*"}},
        // A gzip that does not unpack whole leaves nothing, so that nothing blocks a later Get.
        {"a corrupt gzip", "{addr}", none, {{"/updates/saver2/Bad.tnt.gz", {ok(corruptGzip()) + corruptGzip()}}},
         "Bad.tnt.gz", false, fetchFailed, "", {}, {"*"}},
        {"a truncated gzip", "{addr}", none,
         {{"/updates/saver2/Cut.tnt.gz", {ok(gzipScene.substr(0, 900)) + gzipScene.substr(0, 900)}}}, "Cut.tnt.gz",
         false, fetchFailed, "", {}, {"*"}},
        {"plain bytes named .gz are not unpacked", "{addr}", none,
         {{"/updates/saver2/Plain.tnt.gz", {ok(sceneBytes) + sceneBytes}}}, "Plain.tnt.gz", false, fetchFailed, "",
         {}, {"*"}},
        {"a gzip without Content-Length, whole up to its trailer", "{addr}", none,
         {{"/updates/saver2/Open.tnt.gz", join({"HTTP/1.0 200 OK\r\n\r\n"}, cut(gzipScene, 3))}}, "Open.tnt.gz",
         false, fetchDone, "", {{"Open.tnt", sceneBytes}}, {"*"}},
        {"a gzip without Content-Length and without a body", "{addr}", none,
         {{"/updates/saver2/None.tnt.gz", {"HTTP/1.0 200 OK\r\n\r\n"}}}, "None.tnt.gz", false, fetchFailed, "", {},
         {"*"}},
        {"one redirect to a host:port URL is followed", "{addr}", none,
         {{"/updates/saver2/Old.tnt",
           {"HTTP/1.0 302 Found\r\nLocation: http://localhost:{port}/moved/New.tnt\r\nContent-Length: 0\r\n\r\n"}},
          {"/moved/New.tnt", {ok(sceneBytes) + sceneBytes}}},
         "Old.tnt", false, fetchDone, "", {{"New.tnt", sceneBytes}},
         {directRequest("/updates/saver2/Old.tnt"), directRequest("/moved/New.tnt")}},
        {"a second redirect ends with 1", "{addr}", none,
         {{"/updates/saver2/Loop.tnt", {"HTTP/1.0 301 Moved\r\nLocation: /again/Loop2.tnt\r\n\r\n"}},
          {"/again/Loop2.tnt", {"HTTP/1.0 307 Moved\r\nLocation: /third/Loop3.tnt\r\n\r\n"}}},
         "Loop.tnt", false, fetchRedirected, "", {}, {"*", "*"}},
        {"a redirect to a program's name", "{addr}", none,
         {{"/updates/saver2/Trap.tnt", {"HTTP/1.0 302 Found\r\nLocation: /x/opengl32.dll\r\n\r\n"}}}, "Trap.tnt",
         false, fetchFailed, "", {}, {"*"}},
        {"404", "{addr}", none, {{listPath, {"HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here!"}}},
         "KorvaList.txt", true, fetchFailed, "", {}, {"*"}},
        {"a header split across pieces", "{addr}", none,
         {{"/updates/saver2/Split.tnt", {"HTTP/1.0 200 OK\r\nContent-Len", "gth: 5\r\n\r", "\nhel", "lo"}}},
         "Split.tnt", false, fetchDone, "", {{"Split.tnt", "hello"}}, {"*"}},
        {"a scene without Content-Length is never taken", "{addr}", none,
         {{"/updates/saver2/Open.tnt", join({"HTTP/1.0 200 OK\r\n\r\n"}, cut(sceneBytes, 3))}}, "Open.tnt", false,
         fetchFailed, "", {}, {"*"}},
        {"a list without Content-Length: the body until the close", "{addr}", none,
         {{listPath, join({"HTTP/1.0 200 OK\r\n\r\n"}, cut(listBody, 3))}}, "KorvaList.txt", true, fetchDone,
         listBody, {}, {"*"}},
        {"a scene with Content-Length: 0 writes nothing", "{addr}", none,
         {{"/updates/saver2/Empty.tnt", {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"}}}, "Empty.tnt", false,
         fetchDone, "", {}, {"*"}},
        {"a short body", "{addr}", none,
         {{"/updates/saver2/Short.tnt", {ok(sceneBytes) + sceneBytes.substr(0, 20000)}}}, "Short.tnt", false,
         fetchFailed, "", {}, {"*"}},
        {"a list beyond its limit", "{addr}", none,
         {{listPath, {"HTTP/1.0 200 OK\r\nContent-Length: 300000\r\n\r\n" + std::string(1000, 'x')}}},
         "KorvaList.txt", true, fetchFailed, "", {}, {"*"}},
        {"a refused connection", "127.0.0.1:1", none, {}, "KorvaList.txt", true, fetchFailed, "", {}, {}},
        {"no file name: nothing is fetched", "{addr}", none, {}, "", false, fetchDone, "", {}, {}},
    };
    // The cases are not const, because the port is filled into their routes in place.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A name without "{addr}" passes unchanged. The example hosts are then not the scripted
        // server's address, and its proxy role is what brings their requests to it.
        fetchtest::useUpdateServer(replaceAll(c.updateServer, "{addr}", server.address()));
        if (c.proxy == plain) fetchtest::setProxy(server.address());
        // Only the http entry leads to the scripted server. Choosing the https entry, or the first
        // one in the list, would miss it and no request would be recorded.
        if (c.proxy == perScheme) fetchtest::setProxy("https=10.255.255.1:443;http=" + server.address());
        // The setting stays in force from one case to the next, so a direct case has to remove the
        // proxy of the case before it.
        if (c.proxy == none) fetchtest::clearProxy();
        // The port is known only at run time, so "{port}" is replaced before the routes are handed
        // to the server. The piece that uses it announces a Content-Length of 0, so a longer or
        // shorter header does not upset its length.
        for (Route& r : c.routes)
            for (std::string& piece : r.pieces) piece = replaceAll(piece, "{port}", port);
        server.script(c.routes);

        const Outcome out = fetch(c.file, c.listMode);
        EXPECT_EQ(out.returned, c.result);
        // Comparing with a list of one element checks two things at once: the owner got exactly
        // one message, and it carries the same result that the dialog returned.
        EXPECT_EQ(out.messages, std::vector<int>{c.result});
        EXPECT_EQ(out.response, c.response);
        std::set<std::string> expectedNames;
        for (const auto& [name, bytes] : c.files) {
            expectedNames.insert(name);
            if (bytes != "*") {
                // Comparing inside EXPECT_TRUE makes a mismatch print the file's name instead of
                // two strings of 40000 bytes.
                EXPECT_TRUE(wintest::readFile(folder + name) == bytes) << name;
            }
        }
        // Equality of the sets also catches files too many, such as a .gz left beside its unpacked
        // scene or a partial file after a failed download.
        EXPECT_EQ(fetchtest::filesIn(folder), expectedNames);
        const std::vector<fetchtest::Request> requests = server.takeRequests();
        // This has to be fatal, since the loop below uses the same index for both lists. Zero
        // requests are expected for the refused connection and for the empty file name, which ends
        // as done without asking.
        ASSERT_EQ(requests.size(), c.requests.size());
        for (std::size_t i = 0; i < requests.size(); ++i) {
            if (c.requests[i] != "*") {
                EXPECT_EQ(requests[i].bytes, c.requests[i]) << "request " << i;
            }
        }
        // The folder must be empty for the next case. The gzip case, for instance, leaves
        // Open.tnt, and a later case fetches Open.tnt without a length and expects no file at all.
        for (const std::string& name : fetchtest::filesIn(folder)) DeleteFileA((folder + name).c_str());
    }
}

// Covers path separators, a parent folder, a device name, a drive prefix, other extensions and a
// name that is only an extension. The empty request list shows that the name is judged before
// anything is sent. The dialog still returns a failure and sends its one message, unlike with an
// empty name, which counts as done.
TEST_F(SceneFetchTest, NamesAServerMustNotMakeUsWriteAreRefusedUnrequested) {
    server.script({});
    for (const char* name : {"a/b.tnt", "..\\x.tnt", "CON.tnt", "x.dll", "x.tnt.exe", "C:x.tnt", "..", ".tnt"}) {
        const Outcome out = fetch(name, false);
        EXPECT_EQ(out.returned, fetchFailed) << name;
        EXPECT_EQ(out.messages, std::vector<int>{fetchFailed}) << name;
        EXPECT_TRUE(server.takeRequests().empty()) << name;
        EXPECT_TRUE(fetchtest::filesIn(folder).empty()) << name;
    }
}

TEST_F(SceneFetchTest, CancelDuringAStalledDownloadLeavesNothingAndTheNextFetchWorks) {
    // The header promises 100000 bytes, but the two pieces bring 10000 and 20000, after which the
    // connection stays open. The download can then neither finish nor fail by itself, so Cancel
    // meets it at a known position of 30000.
    const std::string start = sceneBytes.substr(0, 30000);
    server.script({{"/updates/saver2/Stall.tnt",
                    {"HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + start.substr(0, 10000),
                     start.substr(10000)},
                    true},
                   {"/updates/saver2/After.tnt", {ok(sceneBytes) + sceneBytes}}});
    owner.clear();
    int returned = -1;
    std::string caption, name, size;
    LRESULT position = -1, range = -1;
    bool cancelled = false;
    {
        SceneFetch download;
        download.setupFetch("Stall.tnt", folder.c_str(), GetModuleHandleA(nullptr), owner.window());
        // The dialog call blocks until the dialog ends, so the second function does its work from
        // a timer meanwhile. It returns false as long as there is nothing to do yet and true once
        // it has pressed Cancel.
        wintest::runWithTimer([&] { returned = download.showFetchDialog(); },
                              [&] {
                                  const std::string expected = "Retrieving Scene from 127.0.0.1...";
                                  // "#32770" is the window class of standard Windows dialogs. The
                                  // caption names the host without its port, and finding the
                                  // window by it already checks part of the text.
                                  HWND dialog = FindWindowA("#32770", expected.c_str());
                                  if (!dialog) return false;
                                  HWND bar = GetDlgItem(dialog, IDC_FETCH_PROGRESS);
                                  // Wait until all that the server sent is written and shown.
                                  if (SendMessageA(bar, PBM_GETPOS, 0, 0) < 30000) return false;
                                  // One buffer serves all three texts, so each is copied into its
                                  // string before the next read overwrites it.
                                  char text[256] = {};
                                  GetWindowTextA(dialog, text, sizeof text);
                                  caption = text;
                                  GetDlgItemTextA(dialog, IDC_FETCH_NAME, text, sizeof text);
                                  name = text;
                                  GetDlgItemTextA(dialog, IDC_FETCH_SIZE, text, sizeof text);
                                  size = text;
                                  position = SendMessageA(bar, PBM_GETPOS, 0, 0);
                                  // FALSE asks for the upper limit of the range. Here it is the
                                  // announced length of 100000, and the position counts bytes
                                  // received on the same scale.
                                  range = SendMessageA(bar, PBM_GETRANGE, FALSE, 0);
                                  fetchtest::savePicture(dialog, "fetch-progress.png");
                                  // Posted rather than sent, so that this function returns before
                                  // the dialog handles the click. With a sent message the dialog
                                  // would react to Cancel while the timer function is still
                                  // running.
                                  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                                  cancelled = true;
                                  return true;
                              },
                              kWaitMs / 50);
        EXPECT_EQ(download.response(), "");
    }
    // If the dialog never reached 30000 bytes, the values below would still be their initial ones,
    // so the test stops here with the real cause.
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(returned, fetchCancelled);
    EXPECT_EQ(caption, "Retrieving Scene from 127.0.0.1...");
    EXPECT_EQ(name, "Stall");
    // 100000 / 1024 = 97.656, shown with two decimals. The size is that of the whole file, not of
    // the 30000 bytes received so far.
    EXPECT_EQ(size, "97.66 KB");
    EXPECT_EQ(position, 30000);
    EXPECT_EQ(range, 100000);
    // The socket was closed at once: the server saw the close while it still stalled.
    EXPECT_TRUE(server.waitClosed(0, kWaitMs));
    ASSERT_TRUE(fetchtest::waitForWorkers(kWaitMs));
    EXPECT_EQ(owner.results(), std::vector<int>{fetchCancelled});
    EXPECT_TRUE(fetchtest::filesIn(folder).empty());
    EXPECT_EQ(server.takeRequests().size(), 1u);

    // The route for After.tnt was scripted together with the stalled one, so the same server
    // serves a new fetch right after the cancelled one. This shows that Cancel leaves no state
    // behind that hinders the next download.
    const Outcome next = fetch("After.tnt", false);
    EXPECT_EQ(next.returned, fetchDone);
    EXPECT_EQ(next.messages, std::vector<int>{fetchDone});
    EXPECT_EQ(fetchtest::filesIn(folder), std::set<std::string>{"After.tnt"});
    EXPECT_TRUE(wintest::readFile(folder + "After.tnt") == sceneBytes);
}

// The installed files are there before each fetch and must have the same bytes afterwards,
// whatever the result. A case with 0 requests is refused by its name alone. The redirect case has
// 1, because A.tnt is asked for and the installed keep.tnt is recognised before the second
// request.
TEST_F(SceneFetchTest, WhatMustNotBeWrittenLeavesTheFolderAsItWas) {
    // Installed before every case, and afterwards byte for byte as they were.
    const std::map<std::string, std::string> installed = {{"mesa.tnt", fetchtest::patternBytes(3000, 2)},
                                                          {"keep.tnt", fetchtest::patternBytes(2000, 3)},
                                                          {"LongSceneName.tnt", fetchtest::patternBytes(1000, 4)}};
    // The bound is inclusive: one mebibyte, 1048576 bytes, is accepted when the scene unpacks to
    // exactly that, while two are refused although the packed body is far below the bound.
    // Content-Length 67108865 in the table is 64 mebibytes plus one byte.
    constexpr std::uint64_t mebibyte = 1 << 20;
    const std::string bomb = fetchtest::gzipOfZeros(2);  // a few KB
    const std::string full = fetchtest::gzipOfZeros(1);
    // The body is one chunk of 5 bytes and the closing chunk of size 0. Stored as received, the
    // size lines would end up in the scene or the list, so both modes must refuse it.
    const std::string chunked = "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n";
    struct Case {
        const char* what;
        std::vector<Route> routes;
        std::string file;  // "{short}": the short name of the installed LongSceneName.tnt
        bool listMode;
        std::uint64_t bound;  // 0: the default bound
        int result;
        std::map<std::string, std::string> added;  // files beside the installed ones afterwards
        std::size_t requests;
    } cases[] = {
        {"a gzip of a few KB that unpacks past the bound", {{"/updates/saver2/Bomb.tnt.gz", {ok(bomb) + bomb}}},
         "Bomb.tnt.gz", false, mebibyte, fetchFailed, {}, 1},
        {"a gzip that unpacks to the bound exactly", {{"/updates/saver2/Full.tnt.gz", {ok(full) + full}}},
         "Full.tnt.gz", false, mebibyte, fetchDone, {{"Full.tnt", std::string(mebibyte, '\0')}}, 1},
        {"a gzip body past the bound without Content-Length",
         {{"/updates/saver2/Big.tnt.gz",
           join({"HTTP/1.0 200 OK\r\n\r\n"}, cut(fetchtest::gzipBytes(fetchtest::patternBytes(200000, 5)), 4))}},
         "Big.tnt.gz", false, 65536, fetchFailed, {}, 1},
        {"a Content-Length past the default bound",
         {{"/updates/saver2/Huge.tnt", {"HTTP/1.0 200 OK\r\nContent-Length: 67108865\r\n\r\n" + sceneBytes}, true}},
         "Huge.tnt", false, 0, fetchFailed, {}, 1},
        {"a chunked scene", {{"/updates/saver2/Chunk.tnt", {chunked}}}, "Chunk.tnt", false, 0, fetchFailed, {}, 1},
        {"a chunked list", {{listPath, {chunked}}}, "KorvaList.txt", true, 0, fetchFailed, {}, 1},
        {"an installed name in another case", {{"/updates/saver2/MESA.TNT", {ok(sceneBytes) + sceneBytes}}},
         "MESA.TNT", false, 0, fetchFailed, {}, 0},
        {"a gzip of an installed name", {{"/updates/saver2/MESA.TNT.gz", {ok(gzipScene) + gzipScene}}},
         "MESA.TNT.gz", false, 0, fetchFailed, {}, 0},
        {"a redirect to an installed name",
         {{"/updates/saver2/A.tnt", {"HTTP/1.0 302 Found\r\nLocation: /m/keep.tnt\r\n\r\n"}},
          {"/m/keep.tnt", {ok(sceneBytes) + sceneBytes}}},
         "A.tnt", false, 0, fetchFailed, {}, 1},
        {"the short name of an installed long name", {}, "{short}", false, 0, fetchFailed, {}, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, because the end of the loop empties the folder.
        for (const auto& [name, bytes] : installed) wintest::writeFile(folder + name, bytes);
        if (c.file == "{short}") {
            char path[MAX_PATH] = {};
            // The short name can be asked for only once the file exists, so it is filled in here
            // and not in the table. "LongSceneName" has 13 characters, more than the 8 a short
            // name allows, so its short form is a different name for the same file.
            ASSERT_NE(GetShortPathNameA((folder + "LongSceneName.tnt").c_str(), path, MAX_PATH), 0u);
            c.file = std::string(path).substr(std::string(path).rfind('\\') + 1);
            // Where a volume keeps no short names, Windows returns the long one. The case would
            // then repeat the plain installed name check and prove nothing about short names, so
            // it fails instead.
            ASSERT_NE(c.file, "LongSceneName.tnt");
        }
        server.script(c.routes);

        const Outcome out = fetch(c.file, c.listMode, c.bound);
        EXPECT_EQ(out.returned, c.result);
        EXPECT_EQ(out.messages, std::vector<int>{c.result});
        EXPECT_EQ(out.response, "");
        // Inserting into the map does not replace a name that is already there, so the installed
        // bytes remain the expected ones in any case.
        std::map<std::string, std::string> expected = installed;
        expected.insert(c.added.begin(), c.added.end());
        std::set<std::string> names;
        for (const auto& [name, bytes] : expected) {
            names.insert(name);
            EXPECT_TRUE(wintest::readFile(folder + name) == bytes) << name;
        }
        // The names are compared with their letter case, so mesa.tnt replaced by MESA.TNT would
        // show here as well.
        EXPECT_EQ(fetchtest::filesIn(folder), names);
        EXPECT_EQ(server.takeRequests().size(), c.requests);
        for (const std::string& name : fetchtest::filesIn(folder)) DeleteFileA((folder + name).c_str());
    }
}

// Cancel stops the unpack at once: the dialog ends with the worker gone and every file of the
// download deleted, and the same name can be fetched again right away.
TEST_F(SceneFetchTest, CancelDuringTheUnpackLeavesNothingAndTheSameNameFetchesAgain) {
    // Unpacking it whole would take far longer than the dialog waits for its worker.
    const std::string bomb = fetchtest::gzipOfZeros(4096);
    // The packed body is small enough to arrive whole, so the time goes into unpacking its 4096
    // mebibytes of zeros.
    server.script({{"/updates/saver2/Bomb.tnt.gz", {ok(bomb) + bomb}}});
    owner.clear();
    int returned = -1;
    long workersLeft = -1;
    bool cancelled = false;
    {
        SceneFetch download;
        download.setupFetch("Bomb.tnt.gz", folder.c_str(), GetModuleHandleA(nullptr), owner.window());
        // 8 gibibytes lie above the 4 that the gzip unpacks to, so the size bound cannot end the
        // unpack before Cancel does. The 64-bit type is needed because 8 shifted by 30 does not
        // fit in an int.
        download.setSizeBound(std::uint64_t(8) << 30);
        wintest::runWithTimer(
            [&] {
                returned = download.showFetchDialog();
                // Read right after the dialog returns and without waiting. The fetch helper waits
                // for the workers first, which would hide one that outlived its dialog, so this
                // test calls SceneFetch directly.
                workersLeft = runningFetchWorkers();
            },
            [&] {
                HWND dialog = FindWindowA("#32770", "Retrieving Scene from 127.0.0.1...");
                // Cancelling as soon as the dialog exists could hit the download instead. Waiting
                // until the unpacking into Bomb.tnt is seen makes sure that it is the unpack that
                // gets interrupted.
                if (!dialog || !fetchtest::unpackingInto(folder, "Bomb.tnt")) return false;
                PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                cancelled = true;
                return true;
            },
            kWaitMs / 50);
    }
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(returned, fetchCancelled);
    EXPECT_EQ(workersLeft, 0);
    EXPECT_EQ(owner.results(), std::vector<int>{fetchCancelled});
    EXPECT_TRUE(fetchtest::filesIn(folder).empty());

    // The same path now serves a small gzip. A Bomb.tnt or .gz left over or still held open by the
    // cancelled fetch would block this one, as an installed name is refused.
    server.script({{"/updates/saver2/Bomb.tnt.gz", {ok(gzipScene) + gzipScene}}});
    const Outcome again = fetch("Bomb.tnt.gz", false);
    EXPECT_EQ(again.returned, fetchDone);
    EXPECT_EQ(again.messages, std::vector<int>{fetchDone});
    EXPECT_EQ(fetchtest::filesIn(folder), std::set<std::string>{"Bomb.tnt"});
    EXPECT_TRUE(wintest::readFile(folder + "Bomb.tnt") == sceneBytes);
    // The requests were not taken in between, so the count covers both fetches: one for the
    // cancelled download and one for the repeat.
    EXPECT_EQ(server.takeRequests().size(), 2u);
}

}  // namespace
