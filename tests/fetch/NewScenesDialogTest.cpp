// The new-scenes dialog against the scripted server: what it offers (the list minus the installed
// scenes, in any letter case), "Get Scene!" and the list shrinking, the list kept after a download
// that failed, the status lines, the ways it closes, and closing or cancelling during an unpack.
#include "FetchTestUtil.h"

#include "engine/director/SceneDirector.h"
#include "resources/saver/SaverDialogIds.h"
#include "saver/fetch/NewScenesDialog.h"
#include "saver/fetch/SceneFetch.h"
#include "tests/support/WineTestUtil.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kWaitMs = 20000;
using Items = std::vector<std::string>;

const std::string listPath = "/updates/saver2/KorvaList.txt";
const std::string offeredList =
    "Korvane new scenes\r\nOcean.tnt.gz\t\tThe deep sea\r\nForest.tnt\t\tPine forest\r\nDunes.tnt.gz\t\tSand dunes\r\n";

std::string ok(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string dialogCaption(const std::string& host) { return "New 3D Content from " + host + "...!"; }

Items listItems(HWND dialog) {
    Items items;
    HWND list = GetDlgItem(dialog, IDC_NEW_SCENES_LIST);
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::string text(static_cast<std::size_t>(SendMessageA(list, LB_GETTEXTLEN, i, 0)), '\0');
        SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&text[0]));
        items.push_back(text);
    }
    return items;
}

LRESULT selection(HWND dialog) { return SendDlgItemMessageA(dialog, IDC_NEW_SCENES_LIST, LB_GETCURSEL, 0, 0); }

void click(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Steps worked one after the other from a timer while the dialog runs: each step is tried every tick
// until it returns true. When the dialog is still open after the last step, it is ended so that a
// broken case cannot hang the test.
class Script {
public:
    using Step = std::function<bool(HWND)>;
    explicit Script(std::string caption) : caption_(std::move(caption)) {}
    Script& then(Step step) {
        steps_.push_back(std::move(step));
        return *this;
    }
    void run(NewScenesDialog& dialog) {
        std::size_t next = 0;
        int grace = 40;
        wintest::runWithTimer([&] { dialog.run(); },
                              [&] {
                                  HWND window = FindWindowA("#32770", caption_.c_str());
                                  if (next < steps_.size()) {
                                      if (window && IsWindowVisible(window) && steps_[next](window)) ++next;
                                      return false;
                                  }
                                  if (!window) return true;
                                  if (--grace > 0) return false;
                                  ADD_FAILURE() << "the dialog did not close";
                                  EndDialog(window, 0);
                                  return true;
                              },
                              kWaitMs / 50);
        EXPECT_EQ(next, steps_.size()) << "steps done";
    }

private:
    std::string caption_;
    std::vector<Step> steps_;
};

class NewScenesDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.available()) << "run under script_server.py";
        fetchtest::clearProxy();
        fetchtest::useUpdateServer(server.address());
        folder = fetchtest::freshFolder("vantrel-new-scenes");
        server.takeRequests();
    }
    void TearDown() override { fetchtest::waitForWorkers(kWaitMs); }

    void install(const std::string& name) { wintest::writeFile(folder + name, "installed"); }
    void configureScene(const std::string& name) { director.sceneFile = (folder + name).c_str(); }
    std::vector<std::string> requestTargets() {
        std::vector<std::string> targets;
        for (const fetchtest::Request& r : server.takeRequests()) targets.push_back(r.bytes.substr(4, r.bytes.find(' ', 4) - 4));
        return targets;
    }

    fetchtest::ScriptedServer server;
    SceneDirector director;
    std::string folder;
    const std::string caption = dialogCaption("127.0.0.1");
};

TEST_F(NewScenesDialogTest, OffersWhatIsNotInstalledAndGetSceneShrinksTheList) {
    install("Ocean.tnt");
    install("Mesa.tnt");
    configureScene("Ocean.tnt");
    server.script({{listPath, {ok(offeredList)}},
                   {"/updates/saver2/Dunes.tnt.gz", {ok(fetchtest::gzipBytes("the dunes"))}}});
    Items offered, after;
    LRESULT selected = -2;
    NewScenesDialog dialog(&director, "C:\\Help\\", GetModuleHandleA(nullptr), nullptr);
    EXPECT_EQ(dialog.helpPath, "C:\\Help\\nwindex.htm");
    Script(caption)
        .then([&](HWND window) {
            offered = listItems(window);
            if (offered.empty()) return false;
            selected = selection(window);
            fetchtest::savePicture(window, "new-scenes.png");
            SendDlgItemMessageA(window, IDC_NEW_SCENES_LIST, LB_SETCURSEL, 1, 0);
            click(window, IDC_NEW_SCENES_GET);
            return true;
        })
        .then([&](HWND window) {
            after = listItems(window);
            if (after.size() != 1) return false;
            click(window, IDOK);
            return true;
        })
        .run(dialog);
    EXPECT_EQ(offered, (Items{"Forest\t\tPine forest", "Dunes\t\tSand dunes"}));
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(after, (Items{"Forest\t\tPine forest"}));
    EXPECT_EQ(fetchtest::filesIn(folder), (std::set<std::string>{"Ocean.tnt", "Mesa.tnt", "Dunes.tnt"}));
    EXPECT_EQ(wintest::readFile(folder + "Dunes.tnt"), "the dunes");
    EXPECT_EQ(requestTargets(), (std::vector<std::string>{listPath, "/updates/saver2/Dunes.tnt.gz"}));
    EXPECT_EQ(director.sceneCount(), 3);
}

TEST_F(NewScenesDialogTest, StatusLinesAndTheWaysOut) {
    install("Ocean.tnt");
    configureScene("Ocean.tnt");
    struct Case {
        const char* what;
        std::string listReply;
        Items items;
        std::function<void(HWND)> close;
    } cases[] = {
        {"the list cannot be fetched; Close", "HTTP/1.0 404 Not Found\r\n\r\n",
         {"*Problem reaching Korvane!*", "Please try again soon!"}, [](HWND w) { click(w, IDOK); }},
        {"only the heading; Escape", ok("Korvane new scenes\r\n"), {"You're up to date -", "Please check again soon!"},
         [](HWND w) { PostMessageA(GetDlgItem(w, IDC_NEW_SCENES_LIST), WM_KEYDOWN, VK_ESCAPE, 0); }},
        {"everything installed; the close box", ok("Heading\r\nOcean.tnt\t\tThe sea\r\n"),
         {"You're up to date -", "Please check again soon!"},
         [](HWND w) { PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"installed in other letter cases; Close", ok("Heading\r\nOCEAN.TNT\t\tThe sea\r\nocean.tnt.gz\t\tPacked\r\n"),
         {"You're up to date -", "Please check again soon!"}, [](HWND w) { click(w, IDOK); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.script({{listPath, {c.listReply}}});
        Items shown;
        NewScenesDialog dialog(&director, "", GetModuleHandleA(nullptr), nullptr);
        Script(caption)
            .then([&](HWND window) {
                shown = listItems(window);
                if (shown.empty()) return false;
                // Get Scene! on a status line fetches nothing.
                SendDlgItemMessageA(window, IDC_NEW_SCENES_LIST, LB_SETCURSEL, 0, 0);
                SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_NEW_SCENES_GET, BN_CLICKED), 0);
                c.close(window);
                return true;
            })
            .run(dialog);
        EXPECT_EQ(shown, c.items);
        EXPECT_EQ(requestTargets(), std::vector<std::string>{listPath});
    }
    EXPECT_EQ(fetchtest::filesIn(folder), std::set<std::string>{"Ocean.tnt"});
}

TEST_F(NewScenesDialogTest, DownloadsThatEndWithoutASceneKeepOrReportTheList) {
    struct Case {
        const char* what;
        bool sceneInstalled;
        std::string sceneReply;
        Items after;
        std::vector<std::string> targets;
    } cases[] = {
        // With no scene installed there is no folder to fetch into: nothing is fetched, the list stays.
        {"no scene installed", false, "",
         {"Ocean\t\tThe deep sea", "Forest\t\tPine forest", "Dunes\t\tSand dunes"}, {listPath}},
        // The progress dialog has shown the failure; the list stays as it was.
        {"the scene cannot be fetched", true, "HTTP/1.0 500 Oops\r\n\r\n",
         {"Forest\t\tPine forest", "Dunes\t\tSand dunes"}, {listPath, "/updates/saver2/Forest.tnt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : fetchtest::filesIn(folder)) DeleteFileA((folder + name).c_str());
        if (c.sceneInstalled) install("Ocean.tnt");
        configureScene("Ocean.tnt");
        server.script({{listPath, {ok(offeredList)}}, {"/updates/saver2/Forest.tnt", {c.sceneReply}}});
        Items after;
        bool clicked = false;
        LRESULT defaultBefore = 0, defaultAfter = 0;
        NewScenesDialog dialog(&director, "", GetModuleHandleA(nullptr), nullptr);
        Script(caption)
            .then([&](HWND window) {
                if (listItems(window).empty()) return false;
                defaultBefore = SendMessageA(window, DM_GETDEFID, 0, 0);
                click(window, IDC_NEW_SCENES_GET);  // the first line is selected
                clicked = true;
                return true;
            })
            .then([&](HWND window) {
                // The fetch has ended when its progress dialog is gone and the result has come.
                if (FindWindowA("#32770", "Retrieving Scene from 127.0.0.1...") || runningFetchWorkers() != 0)
                    return false;
                after = listItems(window);
                // The result message shares its number with DM_SETDEFID: it must not move the default
                // button (a result of 1 would make Enter close the dialog).
                defaultAfter = SendMessageA(window, DM_GETDEFID, 0, 0);
                click(window, IDOK);
                return true;
            })
            .run(dialog);
        EXPECT_TRUE(clicked);
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(defaultAfter, defaultBefore);
        EXPECT_EQ(requestTargets(), c.targets);
        EXPECT_EQ(fetchtest::filesIn(folder),
                  c.sceneInstalled ? std::set<std::string>{"Ocean.tnt"} : std::set<std::string>{});
    }
}

// A list fetch that did not ask a server, or that was cancelled, brought no list: the problem lines.
TEST_F(NewScenesDialogTest, AListFetchThatBroughtNoListShowsTheProblemLines) {
    install("Ocean.tnt");
    configureScene("Ocean.tnt");
    struct Case {
        const char* what;
        bool serverSet;
        std::vector<std::string> targets;
    } cases[] = {
        {"no update server", false, {}},
        {"the list fetch cancelled", true, {listPath}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fetchtest::useUpdateServer(c.serverSet ? server.address() : "");
        // Part of the list, then nothing until the fetch is cancelled.
        server.script({{listPath, {"HTTP/1.0 200 OK\r\nContent-Length: 500\r\n\r\nHeading\r\nForest.tnt\t\tPine\r\n"}, true}});
        Items shown;
        bool cancelled = false;
        NewScenesDialog dialog(&director, "", GetModuleHandleA(nullptr), nullptr);
        const std::string newScenes = dialogCaption(c.serverSet ? "127.0.0.1" : "");
        const std::string progress = c.serverSet ? "Retrieving Scene from 127.0.0.1..." : "Retrieving Scene from ...";
        wintest::runWithTimer([&] { dialog.run(); },
                              [&] {
                                  HWND fetching = FindWindowA("#32770", progress.c_str());
                                  // Cancelled once part of the list has come.
                                  if (fetching && !cancelled &&
                                      SendDlgItemMessageA(fetching, IDC_FETCH_PROGRESS, PBM_GETPOS, 0, 0) > 0) {
                                      PostMessageA(fetching, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                                      cancelled = true;
                                  }
                                  HWND window = FindWindowA("#32770", newScenes.c_str());
                                  if (!window || !IsWindowVisible(window)) return false;
                                  shown = listItems(window);
                                  if (shown.empty()) return false;
                                  click(window, IDOK);
                                  return true;
                              },
                              kWaitMs / 50);
        EXPECT_EQ(cancelled, c.serverSet);
        EXPECT_EQ(shown, (Items{"*Problem reaching Korvane!*", "Please try again soon!"}));
        EXPECT_EQ(requestTargets(), c.targets);
    }
    EXPECT_EQ(fetchtest::filesIn(folder), std::set<std::string>{"Ocean.tnt"});
}

// Cancel or Close during the unpack of a scene: the dialogs wait for the worker, which deletes every
// file of the download; after a Cancel the list stays, and "Get Scene!" fetches the same line at once.
TEST_F(NewScenesDialogTest, CancelOrCloseDuringAnUnpackLeavesNothingBehind) {
    install("Ocean.tnt");
    configureScene("Ocean.tnt");
    const std::string bomb = fetchtest::gzipOfZeros(4096);  // far longer to unpack than a dialog waits
    const std::string dunes = fetchtest::gzipBytes("the dunes");
    const std::string dunesPath = "/updates/saver2/Dunes.tnt.gz";
    const Items offered = {"Forest\t\tPine forest", "Dunes\t\tSand dunes"};
    struct Case {
        const char* what;
        bool closeTheDialog;  // else Cancel in the progress dialog, then "Get Scene!" again
        Items afterCancel;
        std::set<std::string> files;
        std::vector<std::string> targets;
    } cases[] = {
        {"Close", true, {}, {"Ocean.tnt"}, {listPath, dunesPath}},
        {"Cancel, then Get Scene! again", false, offered, {"Ocean.tnt", "Dunes.tnt"}, {listPath, dunesPath, dunesPath}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : fetchtest::filesIn(folder))
            if (name != "Ocean.tnt") DeleteFileA((folder + name).c_str());
        server.script({{listPath, {ok(offeredList)}}, {dunesPath, {ok(bomb)}}});
        Items afterCancel;
        long workersLeft = -1;
        NewScenesDialog dialog(&director, "", GetModuleHandleA(nullptr), nullptr);
        dialog.sizeBound = std::uint64_t(8) << 30;
        Script script(caption);
        script
            .then([&](HWND window) {
                if (listItems(window) != offered) return false;
                SendDlgItemMessageA(window, IDC_NEW_SCENES_LIST, LB_SETCURSEL, 1, 0);
                click(window, IDC_NEW_SCENES_GET);
                return true;
            })
            .then([&](HWND window) {
                HWND fetching = FindWindowA("#32770", "Retrieving Scene from 127.0.0.1...");
                if (!fetching || !fetchtest::unpackingInto(folder, "Dunes.tnt")) return false;
                server.script({{listPath, {ok(offeredList)}}, {dunesPath, {ok(dunes)}}});
                if (c.closeTheDialog) click(window, IDOK);
                else click(fetching, IDCANCEL);
                return true;
            });
        if (!c.closeTheDialog) {
            script
                .then([&](HWND window) {
                    if (FindWindowA("#32770", "Retrieving Scene from 127.0.0.1...")) return false;
                    workersLeft = runningFetchWorkers();
                    afterCancel = listItems(window);
                    click(window, IDC_NEW_SCENES_GET);  // the same line is still selected
                    return true;
                })
                .then([&](HWND window) {
                    if (listItems(window).size() != 1) return false;
                    click(window, IDOK);
                    return true;
                });
        }
        script.run(dialog);
        if (c.closeTheDialog) workersLeft = runningFetchWorkers();
        EXPECT_EQ(workersLeft, 0);
        EXPECT_EQ(afterCancel, c.afterCancel);
        EXPECT_EQ(fetchtest::filesIn(folder), c.files);
        if (c.files.count("Dunes.tnt")) {
            EXPECT_EQ(wintest::readFile(folder + "Dunes.tnt"), "the dunes");
        }
        EXPECT_EQ(requestTargets(), c.targets);
    }
}

}  // namespace
