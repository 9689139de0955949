// The launcher's dialog (template 101, "Vantrel v2.2 Rovanta Launcher!"): a picture of the game over
// New Game, Resume Game, Change Settings, Help, About... and Close. It keeps the game's settings
// record, reloads it whenever the dialog is activated (the game and the settings dialog write it),
// offers Resume Game only inside a group of six levels, and starts the game with the record's
// runApp command line beside itself. The start sound plays as the dialog comes up, the click sound
// on the buttons.
#pragma once

#include <windows.h>

#include "settings/SaverSettings.h"

class LauncherDialog {
public:
    // owner null: the active window.
    LauncherDialog(HINSTANCE instance, HWND owner);
    ~LauncherDialog();
    LauncherDialog(const LauncherDialog&) = delete;
    LauncherDialog& operator=(const LauncherDialog&) = delete;

    void run();  // modal
    // Plays the click sound, when the program carries one.
    void playClick();
    // Starts runApp (nothing when it is empty) in this program's current folder, without waiting.
    void runGame();

    HWND window = nullptr;  // the dialog while it runs
    HWND owner = nullptr;
    HINSTANCE instance = nullptr;
    const void* clickSound = nullptr;  // the click sound's wave image, null when missing
    SaverSettings settings{0};         // the game's record
    HBITMAP fittedPicture = nullptr;   // the picture scaled to fit its place, when it must be

private:
    static INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void onInitDialog(HWND dialog);
    void onActivate();
    void onNewGame();
    void onResumeGame();
    // New Game and Resume Game: the button is disabled while the game is asked to start.
    void startGame(int buttonId, std::int32_t useLevel);
    void onChangeSettings();
    void onHelp();
    void onAboutButton();
    void onClose();
    // Shows the picture in the middle of its place in the dialog, scaled evenly when the dialog's
    // font makes that place too small for it.
    void fitPicture();
    // A copy of the picture at width x height, or null.
    static HBITMAP scaledPicture(HBITMAP source, const BITMAP& image, int width, int height);
    // The wave image of one of the program's sound resources, or null.
    const void* soundResource(int id) const;
};
