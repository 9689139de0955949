// The new-scenes dialog against the scripted server: what it offers (the list minus the installed
// scenes, in any letter case), "Get Scene!" and the list shrinking, a failed download shown above the
// lines still offered, the status lines, the ways it closes, closing or cancelling during an unpack,
// and Gets that stall, come cut or broken, or meet another download of the same scene.
#include "FetchTestUtil.h"

#include "engine/director/SceneDirector.h"
#include "resources/saver/SaverDialogIds.h"
#include "saver/fetch/NewScenesDialog.h"
#include "saver/fetch/SceneFetch.h"
#include "tests/support/WineTestUtil.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Time limit in milliseconds for a script's steps and for the workers to end after a test.
constexpr int kWaitMs = 20000;
using Items = std::vector<std::string>;

const std::string listPath = "/updates/saver2/KorvaList.txt";
const char* const fetchCaption = "Retrieving Scene from 127.0.0.1...";
// The first line is a heading and offers nothing. The others hold a file name, two tabs and a
// description; the dialog shows "Ocean.tnt.gz" as "Ocean", so the tests compare lines without the
// endings.
const std::string offeredList =
    "Korvane new scenes\r\nOcean.tnt.gz\t\tThe deep sea\r\nForest.tnt\t\tPine forest\r\nDunes.tnt.gz\t\tSand dunes\r\n";

// Builds a whole reply whose announced length matches the body, for downloads that are meant to
// succeed.
std::string ok(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// An empty host gives "New 3D Content from ...!", the caption looked for when no update server is
// set.
std::string dialogCaption(const std::string& host) { return "New 3D Content from " + host + "...!"; }

// Returns nothing while the list box is still empty, which the scripts use as the sign to try
// again at the next tick.
Items listItems(HWND dialog) {
    Items items;
    HWND list = GetDlgItem(dialog, IDC_NEW_SCENES_LIST);
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // The length leaves out the closing zero, which LB_GETTEXT writes onto the string's own
        // terminator.
        std::string text(static_cast<std::size_t>(SendMessageA(list, LB_GETTEXTLEN, i, 0)), '\0');
        SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&text[0]));
        items.push_back(text);
    }
    return items;
}

// LB_GETCURSEL gives LB_ERR, which is -1, when no line is selected.
LRESULT selection(HWND dialog) { return SendDlgItemMessageA(dialog, IDC_NEW_SCENES_LIST, LB_GETCURSEL, 0, 0); }

// Posts the click instead of sending it, so the calling step returns at once. A sent click would
// run the button's whole handler, with any dialog it opens, inside the timer callback.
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
    // Returns the script itself so that steps can be chained. A step that returns false runs
    // again, so it must hold back actions such as clicks until it is ready to return true.
    Script& then(Step step) {
        steps_.push_back(std::move(step));
        return *this;
    }
    // The steps get waitMs in all (counted in ticks, which stop while the dialog does not answer);
    // then the dialogs are ended so that a broken case cannot hang the test.
    void run(NewScenesDialog& dialog, int waitMs = kWaitMs) {
        // Index of the step being worked, which is also the number of steps done.
        std::size_t next = 0;
        // Ticks the dialog gets to close once the last step is done, about two seconds at 50 ms a
        // tick.
        int grace = 40;
        // Turns the time into ticks of 50 ms: 20000 ms gives 400 ticks.
        int ticks = waitMs / 50;
        wintest::runWithTimer([&] { dialog.run(); },
                              [&] {
                                  HWND window = FindWindowA("#32770", caption_.c_str());
                                  // The tick count goes down only while steps remain. Once it
                                  // reaches 0 this branch is left for good, and the lines below
                                  // end the dialog.
                                  if (next < steps_.size() && --ticks > 0) {
                                      // At most one step advances per tick, and only on a visible
                                      // window, so messages posted by one step can be handled
                                      // before the next step looks.
                                      if (window && IsWindowVisible(window) && steps_[next](window)) ++next;
                                      return false;
                                  }
                                  // A dialog that is gone ends the timer. If it went before its
                                  // steps were done, the count checked after the run reports it.
                                  if (!window) return true;
                                  if (next == steps_.size() && --grace > 0) return false;
                                  ADD_FAILURE() << "the dialog did not close";
                                  // The progress dialog can still be open on top of this one, so
                                  // it is told to cancel before the dialog below it is ended.
                                  if (HWND fetching = FindWindowA("#32770", fetchCaption))
                                      PostMessageA(fetching, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                                  EndDialog(window, 0);
                                  return true;
                              },
                              1 << 30);
        // Fails when time ran out or the dialog closed early, and shows how far the script came.
        EXPECT_EQ(next, steps_.size()) << "steps done";
    }

private:
    std::string caption_;
    std::vector<Step> steps_;
};

// Sets up the server address and an empty scenes folder for a test. The tests then install files,
// point the director at one of them and script the replies before they run a dialog.
class NewScenesDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, as there would be no server to
        // answer it.
        ASSERT_TRUE(server.available()) << "run under script_server.py";
        fetchtest::clearProxy();
        fetchtest::useUpdateServer(server.address());
        folder = fetchtest::freshFolder("vantrel-new-scenes");
        // Drops requests recorded so far, so that requestTargets gives only those of this test.
        server.takeRequests();
    }
    // Waits for download workers, so that none goes on into the next test, which uses the same
    // folder name.
    void TearDown() override { fetchtest::waitForWorkers(kWaitMs); }

    // Name and folder are joined without a separator, so folder has to end in one.
    void install(const std::string& name) { wintest::writeFile(folder + name, "installed"); }
    // Sets only the path. The file need not exist, which is how a test gets a configured scene
    // that is not installed.
    void configureScene(const std::string& name) { director.sceneFile = (folder + name).c_str(); }
    std::vector<std::string> requestTargets() {
        std::vector<std::string> targets;
        // Cuts the target out of the request line by skipping the four characters of "GET " and
        // stopping at the next space: "GET /a HTTP/1.0" has that space at 6, so two characters are
        // taken, "/a".
        for (const fetchtest::Request& r : server.takeRequests()) targets.push_back(r.bytes.substr(4, r.bytes.find(' ', 4) - 4));
        return targets;
    }

    fetchtest::ScriptedServer server;
    SceneDirector director;
    std::string folder;
    const std::string caption = dialogCaption("127.0.0.1");
};

TEST_F(NewScenesDialogTest, OffersWhatIsNotInstalledAndGetSceneShrinksTheList) {
    // Ocean.tnt has to hide the listed Ocean.tnt.gz, so the packed and the plain name count as one
    // scene. Mesa.tnt is not in the list and only adds to the scene count.
    install("Ocean.tnt");
    install("Mesa.tnt");
    configureScene("Ocean.tnt");
    server.script({{listPath, {ok(offeredList)}},
                   {"/updates/saver2/Dunes.tnt.gz", {ok(fetchtest::gzipBytes("the dunes"))}}});
    Items offered, after;
    // Neither a line index nor LB_ERR, so a selection that was not read cannot pass for one.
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
            // Two lines become one when Dunes is installed. A failed download would show four
            // lines instead, and the script would run out of time here.
            if (after.size() != 1) return false;
            click(window, IDOK);
            return true;
        })
        .run(dialog);
    EXPECT_EQ(offered, (Items{"Forest\t\tPine forest", "Dunes\t\tSand dunes"}));
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(after, (Items{"Forest\t\tPine forest"}));
    // The exact set also shows that neither the packed file nor a temporary one stays behind.
    EXPECT_EQ(fetchtest::filesIn(folder), (std::set<std::string>{"Ocean.tnt", "Mesa.tnt", "Dunes.tnt"}));
    EXPECT_EQ(wintest::readFile(folder + "Dunes.tnt"), "the dunes");
    EXPECT_EQ(requestTargets(), (std::vector<std::string>{listPath, "/updates/saver2/Dunes.tnt.gz"}));
    // Ocean, Mesa and the new Dunes: the director counts the scene fetched while the dialog ran.
    EXPECT_EQ(director.sceneCount(), 3);
}

TEST_F(NewScenesDialogTest, StatusLinesAndTheWaysOut) {
    install("Ocean.tnt");
    configureScene("Ocean.tnt");
    struct Case {
        const char* what;
        std::string listReply;
        Items items;
        // Closes the dialog in this row's own way. The closures post their messages, so the step
        // returns before the dialog goes.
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
                // Sent, not posted, so the button's handler has finished before the close is asked
                // for. A fetch it started would show up in the requests checked below.
                SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_NEW_SCENES_GET, BN_CLICKED), 0);
                c.close(window);
                return true;
            })
            .run(dialog);
        EXPECT_EQ(shown, c.items);
        // One request for the list and none for a scene, so the status line was not taken for a
        // file name.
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
        // The failure shows above the lines, which stay to pick.
        {"the scene cannot be fetched", true, "HTTP/1.0 500 Oops\r\n\r\n",
         {"*Problem reaching Korvane!*", "Please try again soon!", "Forest\t\tPine forest", "Dunes\t\tSand dunes"},
         {listPath, "/updates/saver2/Forest.tnt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the folder completely, Ocean included, because one row needs it without any
        // scene.
        for (const std::string& name : fetchtest::filesIn(folder)) DeleteFileA((folder + name).c_str());
        if (c.sceneInstalled) install("Ocean.tnt");
        // Both rows configure the same path, so they differ in whether the file is there and not
        // in what the director was told.
        configureScene("Ocean.tnt");
        // The scene's route is scripted for both rows. Where no scene is installed its reply is
        // empty, and the expected targets show that it is not asked for.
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
                // With no scene installed no progress dialog comes up, and the lines must read as
                // they did before the click.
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
        // The failed fetch must leave no partial Forest file; without an installed scene the
        // folder must still be empty.
        EXPECT_EQ(fetchtest::filesIn(folder),
                  c.sceneInstalled ? std::set<std::string>{"Ocean.tnt"} : std::set<std::string>{});
    }
}

// A list fetch that did not ask a server, that was cancelled or that brought nothing for the time
// limit, brought no list: the problem lines. A Cancel shows them at once.
TEST_F(NewScenesDialogTest, AListFetchThatBroughtNoListShowsTheProblemLines) {
    install("Ocean.tnt");
    configureScene("Ocean.tnt");
    struct Case {
        const char* what;
        // When false the server address is set to empty: both captions lose their host and no
        // request may reach the server.
        bool serverSet;
        bool cancel;       // once part of the list has come
        int stallLimitMs;  // 0: the dialog's own
        std::vector<std::string> targets;
    } cases[] = {
        {"no update server", false, false, 0, {}},
        {"the list fetch cancelled", true, true, 0, {listPath}},
        {"the list fetch stalled past the time limit", true, false, 1500, {listPath}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fetchtest::useUpdateServer(c.serverSet ? server.address() : "");
        // Part of the list, then nothing until the fetch is cancelled.
        server.script({{listPath, {"HTTP/1.0 200 OK\r\nContent-Length: 500\r\n\r\nHeading\r\nForest.tnt\t\tPine\r\n"}, true}});
        Items shown;
        bool cancelled = false;
        DWORD cancelledAt = 0, shownAt = 0;
        NewScenesDialog dialog(&director, "", GetModuleHandleA(nullptr), nullptr);
        if (c.stallLimitMs) dialog.stallLimitMs = c.stallLimitMs;
        // The windows are found by caption, so both captions have to follow the host of this row.
        const std::string newScenes = dialogCaption(c.serverSet ? "127.0.0.1" : "");
        const std::string progress = c.serverSet ? "Retrieving Scene from 127.0.0.1..." : "Retrieving Scene from ...";
        // Last resort of 1200 ticks, about a minute, well past the 1500 ms limit of the stall row.
        int ticks = 60000 / 50;
        // Taken before the dialog runs, so the measured time also holds its opening.
        const DWORD startedAt = GetTickCount();
        // Uses its own timer callback instead of a Script, because a Script waits for the
        // new-scenes window to be visible, while here the progress dialog has to be cancelled
        // before the list is shown.
        wintest::runWithTimer([&] { dialog.run(); },
                              [&] {
                                  HWND fetching = FindWindowA("#32770", progress.c_str());
                                  // Reports the hang once and closes both dialogs, so that the
                                  // blocked run call returns.
                                  if (--ticks == 0) {
                                      ADD_FAILURE() << "no list shown";
                                      if (fetching) PostMessageA(fetching, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                                      if (HWND window = FindWindowA("#32770", newScenes.c_str())) EndDialog(window, 0);
                                      return true;
                                  }
                                  // Cancels once only, after the progress bar has moved, so part
                                  // of the list has come by then and must still not be offered.
                                  if (fetching && c.cancel && !cancelled &&
                                      SendDlgItemMessageA(fetching, IDC_FETCH_PROGRESS, PBM_GETPOS, 0, 0) > 0) {
                                      PostMessageA(fetching, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                                      cancelled = true;
                                      cancelledAt = GetTickCount();
                                  }
                                  HWND window = FindWindowA("#32770", newScenes.c_str());
                                  // The window may exist while it is still hidden during the list
                                  // fetch, so being visible is asked for as well.
                                  if (!window || !IsWindowVisible(window)) return false;
                                  shown = listItems(window);
                                  if (shown.empty()) return false;
                                  shownAt = GetTickCount();
                                  click(window, IDOK);
                                  return true;
                              },
                              1 << 30);
        // Shows that the Cancel really happened; otherwise the problem lines could have come from
        // another failure.
        EXPECT_EQ(cancelled, c.cancel);
        EXPECT_EQ(shown, (Items{"*Problem reaching Korvane!*", "Please try again soon!"}));
        EXPECT_EQ(requestTargets(), c.targets);
        if (c.cancel) {
            std::printf("[ figures  ] the list fetch cancelled: the list shown after %lu ms\n",
                        static_cast<unsigned long>(shownAt - cancelledAt));
            // Both times are unsigned tick counts, so the difference stays right even if the
            // counter wraps round between them.
            EXPECT_LT(shownAt - cancelledAt, 2000u) << "the list was shown this long after Cancel";
        }
        if (c.stallLimitMs) {
            // Failed by the time limit: not before it, and not much later.
            EXPECT_GE(shownAt - startedAt, static_cast<DWORD>(c.stallLimitMs));
            EXPECT_LT(shownAt - startedAt, static_cast<DWORD>(c.stallLimitMs + 3000));
        }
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
        // Ocean.tnt stays because it is the configured scene; a Dunes.tnt left from before would
        // take its line off the list.
        for (const std::string& name : fetchtest::filesIn(folder))
            if (name != "Ocean.tnt") DeleteFileA((folder + name).c_str());
        server.script({{listPath, {ok(offeredList)}}, {dunesPath, {ok(bomb)}}});
        Items afterCancel;
        // Starts at -1 so that a step that did not run cannot pass the check for 0 workers.
        long workersLeft = -1;
        NewScenesDialog dialog(&director, "", GetModuleHandleA(nullptr), nullptr);
        // The cast comes before the shift because 8 << 30 is 8589934592, which does not fit in 32
        // bits.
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
                // Acts only once the unpack into Dunes.tnt is under way; any earlier, the Cancel
                // or Close would only stop a transfer.
                if (!fetching || !fetchtest::unpackingInto(folder, "Dunes.tnt")) return false;
                // Swaps in the small file while the long one is being unpacked, so the next Get of
                // the same path brings "the dunes". The requests recorded so far are kept, as the
                // expected targets list both.
                server.script({{listPath, {ok(offeredList)}}, {dunesPath, {ok(dunes)}}});
                if (c.closeTheDialog) click(window, IDOK);
                else click(fetching, IDCANCEL);
                return true;
            });
        // Only after a Cancel is there still a dialog to go on with, so the Close row gets no
        // further steps.
        if (!c.closeTheDialog) {
            script
                .then([&](HWND window) {
                    if (FindWindowA("#32770", "Retrieving Scene from 127.0.0.1...")) return false;
                    // Read at the first tick without the progress dialog and not waited for: the
                    // worker has to be gone by the time that dialog is.
                    workersLeft = runningFetchWorkers();
                    afterCancel = listItems(window);
                    click(window, IDC_NEW_SCENES_GET);  // the same line is still selected
                    return true;
                })
                .then([&](HWND window) {
                    // The list shrinks to Forest only when the second Get has installed Dunes.
                    if (listItems(window).size() != 1) return false;
                    click(window, IDOK);
                    return true;
                });
        }
        script.run(dialog);
        // Counted right after the dialog returned, with no wait, since Close itself has to wait
        // for the worker.
        if (c.closeTheDialog) workersLeft = runningFetchWorkers();
        EXPECT_EQ(workersLeft, 0);
        // The Close row does not fill this, so it expects an empty list.
        EXPECT_EQ(afterCancel, c.afterCancel);
        EXPECT_EQ(fetchtest::filesIn(folder), c.files);
        if (c.files.count("Dunes.tnt")) {
            EXPECT_EQ(wintest::readFile(folder + "Dunes.tnt"), "the dunes");
        }
        EXPECT_EQ(requestTargets(), c.targets);
    }
}

// The results a dialog got, caught on their way to it.
std::vector<int> resultsSeen;
// The procedure that catchResults passes messages on to. There is one slot, so only one dialog can
// be watched at a time.
WNDPROC dialogWindowProc = nullptr;

// Notes the result and then hands the message on unchanged, so the dialog acts on it as usual.
LRESULT CALLBACK catchResults(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == fetchResultMessage) resultsSeen.push_back(static_cast<int>(wParam));
    return CallWindowProcA(dialogWindowProc, window, message, wParam, lParam);
}

void catchResultsOf(HWND dialog) {
    // Cleared for a new dialog, because the steps compare the number of results with the number of
    // attempts.
    resultsSeen.clear();
    // SetWindowLongPtrA returns the procedure it replaces, which has to be kept for passing
    // messages on.
    dialogWindowProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&catchResults)));
}

// Joins the names with spaces, in the set's sorted order, for the printed figures.
std::string names(const std::set<std::string>& files) {
    std::string text;
    for (const std::string& f : files) text += (text.empty() ? "" : " ") + f;
    return text;
}

// Gets that stall, come cut or broken, or meet another download of the same scene, one after the
// other in a dialog per row (a later attempt clicks "Get Scene!" on the line left selected). Every
// attempt checks the result the dialog got, the lines it then shows and the files of the scenes
// folder; a Cancel or Close, how long until the dialog answered and until the download was gone
// with its temporary file.
TEST_F(NewScenesDialogTest, GetsThatStallComeBrokenOrMeetAnotherDownload) {
    install("Ocean.tnt");
    configureScene("Ocean.tnt");
    const std::string forest = fetchtest::patternBytes(40000, 7);
    const std::string dunes = fetchtest::patternBytes(60000, 8);
    const std::string packed = fetchtest::gzipBytes(dunes);
    std::string corrupt = packed;
    // One changed byte keeps the size, so the announced length still fits and the damage can only
    // be found while unpacking.
    corrupt[corrupt.size() / 2] ^= 0x55;
    // Without a length only the end of the connection ends the body. A gzip file can still prove
    // itself whole by its trailer, but a plain one cannot, so even the complete Forest body has to
    // fail that way.
    const std::string noLength = "HTTP/1.0 200 OK\r\n\r\n";
    // Announces any size, independent of what is sent: a stall row announces 40000 bytes and sends
    // none or 10000.
    const auto length = [](std::size_t n) {
        return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(n) + "\r\n\r\n";
    };
    const std::string forestPath = "/updates/saver2/Forest.tnt";
    const std::string dunesPath = "/updates/saver2/Dunes.tnt.gz";
    const std::string forestLine = "Forest\t\tPine forest", dunesLine = "Dunes\t\tSand dunes";
    const Items offered = {forestLine, dunesLine};
    const Items problemAnd = {"*Problem reaching Korvane!*", "Please try again soon!", forestLine, dunesLine};
    const std::set<std::string> before = {"Ocean.tnt"};

    // When the action comes: the server has the request, the header's size is shown, or body bytes
    // are written.
    enum class Ready { requested, header, body };
    // none: the download ends by itself; rival: another download of the scene starts and ends first.
    enum class Act { none, cancel, close, rival };
    // One click on "Get Scene!": when to act, what to do, and what must hold afterwards. The files
    // are the whole expected folder, so a leftover temporary file fails the check.
    struct Attempt {
        Ready ready;
        Act act;
        int result;  // -1: not looked at (the dialog is closed)
        Items lines;
        std::set<std::string> files;
    };
    struct Row {
        const char* what;
        std::string line;
        // Routes with the same path are used up one per request: in the cut .gz row the first Get
        // receives half the file and the second the whole one.
        std::vector<fetchtest::Route> replies;  // answering the attempts in turn
        // Rows with 20000 are not about the time limit; those with 1500 are meant to run into it
        // when no Cancel comes.
        int stallLimitMs;
        std::vector<Attempt> attempts;
    } rows[] = {
        {"a stall after the headers, Cancel", forestLine, {{forestPath, {length(40000)}, true}}, 20000,
         {{Ready::header, Act::cancel, fetchCancelled, offered, before}}},
        {"a stall after the headers, the time limit", forestLine, {{forestPath, {length(40000)}, true}}, 1500,
         {{Ready::header, Act::none, fetchFailed, problemAnd, before}}},
        {"a stall in the body, Cancel", forestLine, {{forestPath, {length(40000) + forest.substr(0, 10000)}, true}},
         20000, {{Ready::body, Act::cancel, fetchCancelled, offered, before}}},
        {"a stall in the body, Close", forestLine, {{forestPath, {length(40000) + forest.substr(0, 10000)}, true}},
         20000, {{Ready::body, Act::close, -1, {}, before}}},
        {"no answer at all, Cancel", forestLine, {{forestPath, {}, true}}, 20000,
         {{Ready::requested, Act::cancel, fetchCancelled, offered, before}}},
        {"no answer at all, the time limit", forestLine, {{forestPath, {}, true}}, 1500,
         {{Ready::requested, Act::none, fetchFailed, problemAnd, before}}},
        {"a cut .gz, then a whole one", dunesLine,
         {{dunesPath, {noLength + packed.substr(0, packed.size() / 2)}}, {dunesPath, {length(packed.size()) + packed}}},
         20000,
         {{Ready::requested, Act::none, fetchFailed, problemAnd, before},
          {Ready::requested, Act::none, fetchDone, {forestLine}, {"Ocean.tnt", "Dunes.tnt"}}}},
        {"a corrupt .gz, then a whole one", dunesLine,
         {{dunesPath, {length(corrupt.size()) + corrupt}}, {dunesPath, {noLength + packed}}}, 20000,
         {{Ready::requested, Act::none, fetchFailed, problemAnd, before},
          {Ready::requested, Act::none, fetchDone, {forestLine}, {"Ocean.tnt", "Dunes.tnt"}}}},
        {"a plain body without a length: cut short, whole, then with its length", forestLine,
         {{forestPath, {noLength + forest.substr(0, 20000)}},
          {forestPath, {noLength + forest}},
          {forestPath, {length(forest.size()) + forest}}},
         20000,
         {{Ready::requested, Act::none, fetchFailed, problemAnd, before},
          {Ready::requested, Act::none, fetchFailed, problemAnd, before},
          {Ready::requested, Act::none, fetchDone, {dunesLine}, {"Ocean.tnt", "Forest.tnt"}}}},
        {"two downloads of one scene", dunesLine,
         {{dunesPath, {length(packed.size()) + packed.substr(0, 10000), packed.substr(10000)}, false, 2000},
          {dunesPath, {length(packed.size()) + packed}}},
         20000,
         {{Ready::body, Act::rival, fetchFailed, {"*Problem reaching Korvane!*", "Please try again soon!", forestLine},
           {"Ocean.tnt", "Dunes.tnt"}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const std::string& name : fetchtest::filesIn(folder))
            if (name != "Ocean.tnt") DeleteFileA((folder + name).c_str());
        std::vector<fetchtest::Route> routes = {{listPath, {ok(offeredList)}}};
        // The list route is joined by this row's replies, so the opening of the dialog uses up
        // none of them.
        routes.insert(routes.end(), row.replies.begin(), row.replies.end());
        server.script(routes);
        server.takeRequests();
        // A row that starts with leftovers would prove nothing, so the test stops here.
        ASSERT_EQ(fetchtest::filesIn(folder), before);

        // What an attempt really gave. -1 stands for not measured, and it also equals the result
        // expected of a closed dialog, whose result is not looked at.
        struct Seen {
            int result = -1;
            Items lines;
            std::set<std::string> files;
            long answeredMs = -1;  // Cancel or Close until the dialog answered
            long goneMs = -1;      // until no worker ran and no temporary file was left
            long endedMs = -1;     // "Get Scene!" until the result came
        };
        std::vector<Seen> seen(row.attempts.size());
        DWORD actedAt = 0, clickedAt = 0;
        // Written by the rival's thread and polled by the dialog's, so it is atomic; below 0 means
        // the rival has not ended.
        std::atomic<int> rivalResult{-1};
        std::thread rival;
        NewScenesDialog dialog(&director, "", GetModuleHandleA(nullptr), nullptr);
        dialog.stallLimitMs = row.stallLimitMs;
        Script script(caption);
        script.then([&](HWND window) {
            if (listItems(window) != offered) return false;
            // Hooked in before the first Get, so that no result can slip past.
            catchResultsOf(window);
            // Picks the line by its text, searching from the top (-1), so the row need not know
            // its index.
            SendDlgItemMessageA(window, IDC_NEW_SCENES_LIST, LB_SELECTSTRING, static_cast<WPARAM>(-1),
                                reinterpret_cast<LPARAM>(row.line.c_str()));
            return true;
        });
        // All steps are added before the dialog runs. They take i by value and read the attempt
        // through it, as the loop's own variables are gone by the time a step is called.
        for (std::size_t i = 0; i < row.attempts.size(); ++i) {
            const Act act = row.attempts[i].act;
            script.then([&](HWND window) {
                // Taken before the click is posted, so the time measured for the limit cannot come
                // out too short.
                clickedAt = GetTickCount();
                click(window, IDC_NEW_SCENES_GET);
                return true;
            });
            if (act != Act::none) {
                script.then([&, i](HWND window) {
                    const Attempt& a = row.attempts[i];
                    HWND fetching = FindWindowA("#32770", fetchCaption);
                    if (!fetching) return false;
                    char size[64] = {};
                    GetDlgItemTextA(fetching, IDC_FETCH_SIZE, size, sizeof size);
                    // The server has seen the list request and one Get for each attempt up to this
                    // one, so attempt 0 needs 2 and attempt 1 needs 3. For the body, both a moved
                    // progress bar and a temporary file are asked for.
                    const bool ready =
                        a.ready == Ready::requested ? server.requestsSeen() >= i + 2
                        : a.ready == Ready::header  ? size[0] != '\0'
                                                    : SendDlgItemMessageA(fetching, IDC_FETCH_PROGRESS, PBM_GETPOS, 0, 0) > 0 &&
                                                         fetchtest::holdsPartFile(folder);
                    if (!ready) return false;
                    actedAt = GetTickCount();
                    if (a.act == Act::cancel) PostMessageA(fetching, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                    if (a.act == Act::close) click(window, IDOK);
                    if (a.act == Act::rival) {
                        // Needs a thread of its own because showFetchDialog returns only with the
                        // result, and this timer step has to return so that the first download's
                        // dialog goes on.
                        rival = std::thread([&] {
                            SceneFetch other;
                            // Same scene and same folder as the download already under way, so
                            // both aim at Dunes.tnt.
                            other.setupFetch("Dunes.tnt.gz", folder.c_str(), GetModuleHandleA(nullptr), nullptr);
                            rivalResult = other.showFetchDialog();
                        });
                    }
                    return true;
                });
            }
            // After a Close there is no window to read, so the rest is measured once the dialog
            // has returned.
            if (act == Act::close) break;
            script.then([&, i](HWND window) {
                const Attempt& a = row.attempts[i];
                if (FindWindowA("#32770", fetchCaption)) return false;
                // Set only at the first tick that finds the progress dialog gone; later ticks,
                // still waiting for the worker, must not raise it.
                if (a.act == Act::cancel && seen[i].answeredMs < 0) seen[i].answeredMs = GetTickCount() - actedAt;
                // Waits for one result per attempt, so an earlier attempt's result is not taken
                // for this one. With a rival, its end is awaited too, since it puts the file in
                // place.
                if (resultsSeen.size() < i + 1 || (a.act == Act::rival && rivalResult < 0)) return false;
                // The folder is read only when no worker runs and no temporary file is left, so it
                // is in its final state.
                if (runningFetchWorkers() != 0 || fetchtest::holdsPartFile(folder)) return false;
                if (a.act == Act::cancel) seen[i].goneMs = GetTickCount() - actedAt;
                seen[i].endedMs = GetTickCount() - clickedAt;
                seen[i].result = resultsSeen.back();
                seen[i].lines = listItems(window);
                seen[i].files = fetchtest::filesIn(folder);
                // Only the last attempt closes the dialog; the others leave it open for the next
                // Get.
                if (i + 1 == row.attempts.size()) click(window, IDOK);
                return true;
            });
        }
        script.run(dialog, 60000);
        // Joined even if the script failed, because destroying a thread that is still joinable
        // ends the whole program.
        if (rival.joinable()) rival.join();
        if (row.attempts.back().act == Act::close) {
            Seen& last = seen.back();
            // The run call has just returned, which is the dialog's answer to Close.
            last.answeredMs = GetTickCount() - actedAt;
            // Polls every 20 ms for up to a minute while messages are still handled. The bound is
            // far above the 2000 ms allowed below, so a slow end is measured and reported instead
            // of cut off.
            for (int waited = 0; waited < 60000 && (runningFetchWorkers() != 0 || fetchtest::holdsPartFile(folder));
                 waited += 20) {
                fetchtest::pumpMessages();
                Sleep(20);
            }
            last.goneMs = GetTickCount() - actedAt;
            last.files = fetchtest::filesIn(folder);
        }
        for (std::size_t i = 0; i < row.attempts.size(); ++i) {
            const Attempt& a = row.attempts[i];
            const Seen& s = seen[i];
            SCOPED_TRACE("attempt " + std::to_string(i + 1));
            std::string lines;
            // Prints only the scene's name. A problem line has no tab, so find gives npos and the
            // line is printed whole.
            for (const std::string& line : s.lines) lines += (lines.empty() ? "" : " | ") + line.substr(0, line.find('\t'));
            std::printf("[ figures  ] %s, attempt %zu: result %d, files {%s}, lines {%s}", row.what, i + 1, s.result,
                        names(s.files).c_str(), lines.c_str());
            if (s.answeredMs >= 0) std::printf(", answered after %ld ms, gone after %ld ms", s.answeredMs, s.goneMs);
            if (a.act == Act::none) std::printf(", ended %ld ms after Get", s.endedMs);
            std::printf("\n");
            EXPECT_EQ(s.result, a.result);
            EXPECT_EQ(s.lines, a.lines);
            EXPECT_EQ(s.files, a.files);
            // Picks out the rows with the short limit: at 1500 ms the result must come from 1500
            // up to, but not including, 4500 ms after the click.
            if (a.act == Act::none && row.stallLimitMs < 20000) {
                // Failed by the time limit: not before it, and not much later.
                EXPECT_GE(s.endedMs, row.stallLimitMs);
                EXPECT_LT(s.endedMs, row.stallLimitMs + 3000);
            }
            if (a.act == Act::cancel || a.act == Act::close) {
                // The lower bound matters because -1, not measured, would otherwise pass as quick.
                EXPECT_TRUE(s.answeredMs >= 0 && s.answeredMs < 2000) << s.answeredMs << " ms until the dialog answered";
                EXPECT_TRUE(s.goneMs >= 0 && s.goneMs < 2000) << s.goneMs << " ms until the download was gone";
            }
        }
        if (row.attempts.back().act == Act::rival) {
            // The rival has to succeed while the first download fails; Dunes then leaves the list
            // because the rival installed it.
            EXPECT_EQ(rivalResult, fetchDone);
        }
        if (fetchtest::filesIn(folder).count("Dunes.tnt")) {
            // Compared inside EXPECT_TRUE so that a mismatch does not print 60000 bytes. The
            // contents also show that neither the broken attempt nor the losing download damaged
            // the installed file.
            EXPECT_TRUE(wintest::readFile(folder + "Dunes.tnt") == dunes);
        }
        if (fetchtest::filesIn(folder).count("Forest.tnt")) {
            EXPECT_TRUE(wintest::readFile(folder + "Forest.tnt") == forest);
        }
    }
}

}  // namespace
