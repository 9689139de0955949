/*
 * Drives a tab control and the page windows behind it. attach comes first: it fills the control,
 * works out where the pages go and loads their templates. After that a selection notice goes from
 * onNotify to switchTab, which destroys the shown page's window and creates the next one. A tab's
 * index in the control equals its page's index in pages_, and selectedPage relies on that.
 */
#include "pages/PageTabs.h"

#include <commctrl.h>

#include "pages/DialogObject.h"

RECT pageAreaFromBaseUnits(LONG baseUnits) {
    const LONG x = LOWORD(baseUnits);
    const LONG y = HIWORD(baseUnits);
    RECT area;
    // A horizontal dialog unit is a quarter of the base unit, a vertical one an eighth. With base
    // units 8 x 16 the area is left 14, top 14, right 390, bottom 218.
    area.left = (x * 7) >> 2;
    area.top = (y * 7) >> 3;
    area.right = (x * 195) >> 2;
    area.bottom = (y * 109) >> 3;
    return area;
}

void PageTabs::initCommonControls() {
    INITCOMMONCONTROLSEX controls;
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_TAB_CLASSES | ICC_UPDOWN_CLASS;
    // The older call takes no class list and stands in when the extended one fails.
    if (!InitCommonControlsEx(&controls)) InitCommonControls();
}

void PageTabs::runDialog(HINSTANCE module, int templateId, HWND owner, DLGPROC procedure, void* object) {
    initCommonControls();
    ::runDialog(module, templateId, owner, procedure, object);
}

void PageTabs::attach(HWND dialog, int tabControlId, std::initializer_list<PageTab> tabs) {
    initCommonControls();
    tabControl = GetDlgItem(dialog, tabControlId);
    currentPage = nullptr;
    pages_.clear();
    int index = 0;
    for (const PageTab& tab : tabs) {
        TCITEMA item = {};
        // The image field is marked as valid so that -1 tells the control the tab has no image.
        item.mask = TCIF_TEXT | TCIF_IMAGE;
        item.pszText = const_cast<char*>(tab.text);
        item.iImage = -1;
        SendMessageA(tabControl, TCM_INSERTITEMA, static_cast<WPARAM>(index++), reinterpret_cast<LPARAM>(&item));
        pages_.push_back(tab.page);
    }
    pageRect = pageAreaFromBaseUnits(GetDialogBaseUnits());
    // FALSE asks for the display area inside the given window rectangle. The tabs are already
    // inserted, so the control can take the tab row off the top.
    SendMessageA(tabControl, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&pageRect));
    for (DialogPage* page : pages_) {
        page->parent = dialog;
        page->x = pageRect.left;
        page->y = pageRect.top;
        page->loadTemplate();
    }
}

DialogPage* PageTabs::selectedPage() const {
    const LRESULT selected = SendMessageA(tabControl, TCM_GETCURSEL, 0, 0);
    // With no tab selected the control answers -1, which must be caught before the cast turns it
    // into a huge index.
    if (selected < 0 || static_cast<std::size_t>(selected) >= pages_.size()) return nullptr;
    return pages_[static_cast<std::size_t>(selected)];
}

void PageTabs::switchTab() {
    if (currentPage) {
        // DestroyWindow returns after the old page has handled its destruction, so the values it
        // stores are in the record before the next page loads.
        DestroyWindow(currentPage);
        currentPage = nullptr;
    }
    if (DialogPage* page = selectedPage()) currentPage = page->create();
}

bool PageTabs::onNotify(LPARAM lParam) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header || !tabControl || header->hwndFrom != tabControl || header->code != static_cast<UINT>(TCN_SELCHANGE))
        return false;
    switchTab();
    return true;
}

void PageTabs::storeSelectedPage() {
    DialogPage* page = selectedPage();
    // A page whose window does not exist has no controls to read, so its record values stay as
    // they are.
    if (page && page->window) page->exchange(true);
}

void setSmallIcon(HWND dialog, HINSTANCE instance, int iconId) {
    // The icon's small image, at the size the system gives small icons.
    HANDLE icon = LoadImageA(instance ? instance : GetModuleHandleA(nullptr), MAKEINTRESOURCEA(iconId), IMAGE_ICON,
                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED);
    // The icon is loaded as shared, so the system owns it and nothing here destroys it. If loading
    // fails the dialog keeps the icon it has.
    if (icon) SendMessageA(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}
