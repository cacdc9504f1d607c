/*
 * Checks which family a typed access code opens and which layout files each family's pages use.
 * Each test writes a profile with an [AccessCode] section to a temporary PreviousSet.VIZ through
 * codesFrom and reads it with ReadFamilyCodes. FamilyOfCode then gives the family the typed text
 * opens, and 0 for none.
 */
#include "layout/access_codes.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace hvn;

namespace {

FamilyCodes codesFrom(const QByteArray &profile) {
    // ReadFamilyCodes runs before dir leaves scope, so the file still exists when it is read.
    QTemporaryDir dir;
    const QString path = dir.filePath("PreviousSet.VIZ");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(profile);
    f.close();
    return ReadFamilyCodes(path);
}

} // namespace

TEST(AccessCodes, EachFamilyOpensWithItsOwnCodeOnly) {
    const FamilyCodes codes = codesFrom("[AccessCode]\r\nFamily1=9826\r\nFamily2=9743\r\nFamily3=9918\r\n");
    struct Case {
        const char *Typed;
        int Family;
    };
    // Only an exact match opens a family. Leading or trailing spaces, a leading zero and empty
    // text all give 0.
    const Case cases[] = {{"9826", 1},  {"9743", 2}, {"9918", 3},     {" 9826", 0}, {"9826 ", 0},
                          {"09826", 0}, {"", 0},     {"Password", 0}, {"1234", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(FamilyOfCode(codes, QString::fromLatin1(c.Typed)), c.Family) << c.Typed;
}

TEST(AccessCodes, FamilyWithoutAKeyCannotBeOpened) {
    // Family2 has no key and Family3 has an empty value. Typing nothing does not match the empty
    // Family3 code, and a missing file opens no family.
    const FamilyCodes codes = codesFrom("[AccessCode]\r\nFamily1=9826\r\nFamily3=\r\n");
    EXPECT_EQ(FamilyOfCode(codes, "9826"), 1);
    EXPECT_EQ(FamilyOfCode(codes, "9743"), 0);
    EXPECT_EQ(FamilyOfCode(codes, ""), 0);
    EXPECT_EQ(FamilyOfCode(ReadFamilyCodes("/nonexistent/PreviousSet.VIZ"), "9826"), 0);
}

TEST(AccessCodes, FamilyPagesReadTheirOwnLayoutFiles) {
    // Each family has two files, Config page first. For example, family 2, page 2 gives (2 - 1) *
    // 2 + 2 = 4.
    EXPECT_EQ(FamilyLayoutFileNumber(1, 1), 1);
    EXPECT_EQ(FamilyLayoutFileNumber(1, 2), 2);
    EXPECT_EQ(FamilyLayoutFileNumber(2, 1), 3);
    EXPECT_EQ(FamilyLayoutFileNumber(2, 2), 4);
    EXPECT_EQ(FamilyLayoutFileNumber(3, 1), 5);
    EXPECT_EQ(FamilyLayoutFileNumber(3, 2), 6);
}
