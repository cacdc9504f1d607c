// Appends on a filling disk land whole or not at all; readers take only regular files within a limit.
#include "platform/file_io.h"
#include "tests/support/filling_disk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace hvn::test {
namespace {

// Whole contents of path, or empty when it cannot be opened, so a missing file reads the same as
// an empty one.
QByteArray fileBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A CRLF-ended row of fields, each width copies of one letter cycling a..z and followed by a
// comma; row(58, 1) is 58 two-byte fields plus CRLF, 118 bytes.
QByteArray row(int fields, int width) {
    QByteArray r;
    for (int i = 0; i < fields; ++i)
        r += QByteArray(width, static_cast<char>('a' + i % 26)) + ',';
    return r + "\r\n";
}

TEST(AppendOnAFillingDisk, FileHoldsWholeCrlfRowsOnlyAndGoesOnAfterSpaceReturns) {
    struct Case {
        const char *What;
        QByteArray Header;
        QByteArray Row;
        bool HeaderWhenEmpty;
    } cases[] = {
        {"short rows", row(58, 3), row(58, 1), false},
        {"rows of 73 fields", row(58, 3), row(73, 6), false},
        {"a row wider than a page", row(58, 3), row(40, 150), false},
        {"record whose header comes with the first row", row(23, 8), row(23, 5), true},
    };
    // Every case runs on both disk kinds; a kind this machine cannot provide is skipped rather
    // than failed.
    for (FillingDisk::Kind kind : {FillingDisk::Kind::Tmpfs, FillingDisk::Kind::WriteSeam}) {
        for (const Case &c : cases) {
            QTemporaryDir dir;
            const QString folder = dir.filePath(QStringLiteral("disk"));
            FillingDisk disk(kind, folder);
            if (!disk.usable())
                continue;
            SCOPED_TRACE(std::string(disk.name()) + ": " + c.What);
            const QString path = folder + QStringLiteral("/log.csv");
            // With HeaderWhenEmpty the header rides in the options and must be written along with
            // the first row; otherwise it is appended on its own first and the options carry none.
            AppendOptions options{true, c.HeaderWhenEmpty ? c.Header : QByteArray()};
            QString reason;
            if (!c.HeaderWhenEmpty) {
                ASSERT_TRUE(AppendWhole(path, c.Header, options, reason)) << reason.toStdString();
            }
            ASSERT_TRUE(AppendWhole(path, c.Row, options, reason));
            // Room for two and a half more rows on the seam; on the tmpfs what the file's last page holds.
            disk.fill(c.Row.size() * 5 / 2);
            // The row appended before the disk was filled counts as the first.
            int rows = 1;
            bool failed = false;
            // 5000 tries bound the loop in case the disk never fills; the assertion after it then
            // fails.
            for (int k = 0; k < 5000 && !failed; ++k) {
                if (AppendWhole(path, c.Row, options, reason))
                    ++rows;
                else
                    failed = true;
            }
            ASSERT_TRUE(failed);
            EXPECT_EQ(reason, SystemReason(ENOSPC));
            // The file must hold the header and exactly the rows whose append reported success, so
            // a failed append left no partial row behind.
            EXPECT_EQ(fileBytes(path), c.Header + c.Row.repeated(rows));

            disk.free();
            // Once space is back, an append must succeed again and add exactly one more whole row.
            ASSERT_TRUE(AppendWhole(path, c.Row, options, reason)) << reason.toStdString();
            EXPECT_EQ(fileBytes(path), c.Header + c.Row.repeated(rows + 1));
        }
    }
}

TEST(AppendOnAFillingDisk, MissingFileIsNotMadeAgainAndAFolderIsRefused) {
    QTemporaryDir dir;
    QString reason;
    const QString gone = dir.filePath(QStringLiteral("gone.csv"));
    // With default options a missing file is an error and must not be created.
    EXPECT_FALSE(AppendWhole(gone, "x\r\n", AppendOptions{}, reason));
    EXPECT_FALSE(QFile::exists(gone));
    const QString folder = dir.filePath(QStringLiteral("folder.csv"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Options with true as their first field still fail on a folder, giving the EISDIR reason.
    EXPECT_FALSE(AppendWhole(folder, "x\r\n", AppendOptions{true, {}}, reason));
    EXPECT_EQ(reason, SystemReason(EISDIR));
}

TEST(RegularFileReader, TakesOnlyARegularFileWithinItsLimit) {
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small.txt"));
    const QString big = dir.filePath(QStringLiteral("big.txt"));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    const QString zero = dir.filePath(QStringLiteral("zero"));
    const QString toSmall = dir.filePath(QStringLiteral("link"));
    const QString missing = dir.filePath(QStringLiteral("missing"));
    {
        QFile f(small);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1024, 'a'));
        QFile g(big);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(QByteArray(1025, 'b'));
    }
    ASSERT_TRUE(QDir().mkpath(folder));
    // A link to /dev/zero reaches a character device, which must be refused as not a regular file
    // with no bytes handed back.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    // A link to a regular file is followed and read like the file itself.
    ASSERT_TRUE(QFile::link(small, toSmall));
    struct Case {
        QString Path;
        bool Read;
        QString Reason;
    } cases[] = {
        {small, true, {}},
        {toSmall, true, {}},
        {big, false, QStringLiteral("larger than its limit of 1024 bytes")},
        {folder, false, SystemReason(EISDIR)},
        {zero, false, QStringLiteral("not a regular file")},
        {missing, false, SystemReason(ENOENT)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        QByteArray bytes;
        QString reason;
        EXPECT_EQ(ReadRegularFile(c.Path, 1024, bytes, reason), c.Read);
        EXPECT_EQ(reason, c.Reason);
        // On any failure bytes stays empty; on success it holds the whole 1024-byte file.
        EXPECT_EQ(bytes.size(), c.Read ? 1024 : 0);
    }
    // UnableToRead joins the path and the reason into one message.
    EXPECT_EQ(UnableToRead(big, QStringLiteral("larger than its limit of 4 MiB")),
              "Unable to read " + big + ": larger than its limit of 4 MiB");
}

} // namespace
} // namespace hvn::test
