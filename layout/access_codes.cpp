/*
 * Reads the three family codes from the profile's [AccessCode] keys, matches entered text to a
 * 1-based family, and maps a family and page to a layout file number.
 */
#include "layout/access_codes.h"

#include "platform/inifile.h"

namespace hvn {

FamilyCodes ReadFamilyCodes(const QString &profilePath) {
    const IniFile profile(profilePath);
    FamilyCodes codes;
    for (int f = 0; f < 3; ++f)
        codes.Codes[f] = profile.readString("AccessCode", QStringLiteral("Family%1").arg(f + 1), QString());
    return codes;
}

int FamilyOfCode(const FamilyCodes &codes, const QString &entered) {
    for (int f = 0; f < 3; ++f) {
        if (!codes.Codes[f].isEmpty() && entered == codes.Codes[f])
            return f + 1;
    }
    return 0;
}

int FamilyLayoutFileNumber(int family, int page) {
    // Each family takes two numbers in a row: family 2, page 2 gives 2*1+2 = 4.
    return 2 * (family - 1) + page;
}

} // namespace hvn
