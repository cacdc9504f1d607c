#pragma once
// The page access codes of the three register families, kept in the profile of the last run
// ([AccessCode] Family1..Family3). They guard against accidental changes, not against attackers.
#include <QString>
#include <array>

namespace hvn {

struct FamilyCodes {
    std::array<QString, 3> Codes; // an empty code opens nothing
};

// Missing file or key: that family cannot be opened.
FamilyCodes ReadFamilyCodes(const QString &profilePath);

// 1..3 for the family whose code the text is, letter for letter; 0 for any other text.
int FamilyOfCode(const FamilyCodes &codes, const QString &entered);

// The layout file number of a family page outside design mode: page 1 "Config", page 2 "Ctrl".
int FamilyLayoutFileNumber(int family, int page);

} // namespace hvn
