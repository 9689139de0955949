#include "launcher/LauncherRules.h"

bool resumeGameEnabled(std::int32_t level) { return level % 6 != 0; }

KitString gameSettingsHelpPath(const KitString& help) {
    static const char page[] = "index.htm";
    std::size_t last = KitString::npos;
    for (std::size_t at = help.index(page, 0, KitString::ignoreCase); at != KitString::npos;
         at = help.index(page, at + 1, KitString::ignoreCase))
        last = at;
    if (last == KitString::npos) return help;
    KitString path = help;
    path.replace(last, sizeof page - 1, "gindex.htm");
    return path;
}
