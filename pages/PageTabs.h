// The tab control of a settings dialog and the pages it switches between: one page window at a
// time; switching destroys the page shown (which stores its controls into the record) and creates
// the page of the selected tab (which loads them). The page area is worked out from the dialog base
// units for a tab control at (7, 7) of 195 x 109 units and then turned into the tab control's
// display area.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <vector>

#include "pages/DialogPage.h"

struct PageTab {
    const char* text;
    DialogPage* page;
};

// The page area in pixels from the dialog base units (GetDialogBaseUnits: x in the low word, y in
// the high word): left x*7/4, top y*7/8, right x*195/4, bottom y*109/8, before the tab control's
// adjustment.
RECT pageAreaFromBaseUnits(LONG baseUnits);

class PageTabs {
public:
    // Makes sure the common controls (tab, up-down) are registered. Call before the dialog that
    // holds them is created, and again when it initialises.
    static void initCommonControls();
    // Runs a modal dialog that holds a tab control (runDialog, DialogObject.h), its class
    // registered first.
    static void runDialog(HINSTANCE module, int templateId, HWND owner, DLGPROC procedure, void* object);

    // Inserts the tabs into control tabControlId of the dialog (text, no image), works out pageRect,
    // gives every page the dialog as parent and pageRect's top left as position, and loads the page
    // templates. No page is shown yet.
    void attach(HWND dialog, int tabControlId, std::initializer_list<PageTab> tabs);
    // Shows the page of the selected tab in place of the one shown (none for an unknown selection).
    void switchTab();
    // A dialog's WM_NOTIFY: when it is the tab control's notice of a new selection, switches to the
    // selected tab's page and returns true.
    bool onNotify(LPARAM lParam);
    // The page of the selected tab, or null.
    DialogPage* selectedPage() const;
    // The selected page stores its controls into the record (when it is shown).
    void storeSelectedPage();

    HWND tabControl = nullptr;
    HWND currentPage = nullptr;  // the page shown, null when none
    RECT pageRect = {0, 0, 0, 0};

private:
    std::vector<DialogPage*> pages_;
};

// Sets the dialog's small icon from the program's icon resource (shared, default size).
void setSmallIcon(HWND dialog, HINSTANCE instance, int iconId);
