/*
 * Three decisions made from the arguments alone: a remainder test, a replacement in a path and the
 * fitting of one size into another. They share no state and do not call one another.
 */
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
    // The terminating zero is left out of the length, so nine characters go and "index.html"
    // becomes "gindex.html".
    path.replace(last, sizeof page - 1, "gindex.htm");
    return path;
}

PictureSize shownPictureSize(PictureSize picture, PictureSize place) {
    if (picture.width <= 0 || picture.height <= 0 || place.width <= 0 || place.height <= 0) return {0, 0};
    if (picture.width <= place.width && picture.height <= place.height) return picture;
    // Cross products compare the two scale factors without dividing, in 64 bits because the
    // products can exceed an int. For 640 x 480 in 320 x 200, 153600 is above 128000, so the
    // height decides and the result is 267 x 200.
    const long long across = static_cast<long long>(place.width) * picture.height;
    const long long down = static_cast<long long>(place.height) * picture.width;
    if (across <= down) {  // the width sets the factor
        const long long height =
            (static_cast<long long>(picture.height) * place.width * 2 + picture.width) / (2 * picture.width);
        return {place.width, static_cast<int>(height < place.height ? height : place.height)};
    }
    const long long width =
        (static_cast<long long>(picture.width) * place.height * 2 + picture.height) / (2 * picture.height);
    return {static_cast<int>(width < place.width ? width : place.width), place.height};
}
