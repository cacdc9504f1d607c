/*
 * Tests the INI reader and writer. Covered are byte-exact round trips and edits that keep
 * comments, order and the file's own line ends, plus case-blind lookup where the first duplicate
 * wins and UTF-16 files with a byte order mark. Saves must replace the file whole or leave it as
 * it was, keep owner-only permissions, write through symbolic links without changing them, and
 * fail on a read-only file when not run as root. No save may leave a stray file in the folder.
 * Small helpers read and write files directly, so each check looks at the bytes on disk.
 */
#include "platform/dialogs.h"
#include "platform/file_io.h"
#include "platform/inifile.h"
#include "tests/support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace hvn;

namespace {

// Whole file, or empty when it cannot be opened.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opened and every byte went out.
bool writeAll(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// UTF-16 with its byte order mark, one unit per QChar: FE FF then high byte first for big-endian,
// FF FE then low byte first otherwise, so 'A' becomes FE FF 00 41 or FF FE 41 00.
QByteArray utf16(const QString &text, bool bigEndian) {
    QByteArray out(bigEndian ? "\xFE\xFF" : "\xFF\xFE", 2);
    for (const QChar c : text) {
        const char hi = static_cast<char>(c.unicode() >> 8);
        const char lo = static_cast<char>(c.unicode() & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

// A CRLF profile with a comment line, spaces around one '=', blank lines between sections, a key
// readers do not know and a value that itself holds '='.
const QByteArray Profile = "; kept comment\r\n"
                           "[Search]\r\n"
                           "StartID=1\r\n"
                           "EndID = 32\r\n"
                           "HideTab=0\r\n"
                           "\r\n"
                           "[Vendor]\r\n"
                           "Unknown=keep me\r\n"
                           "Other=x=y\r\n"
                           "\r\n"
                           "[InvExist]\r\n"
                           "1=3\r\n";

// What a symbolic link names, as written in it.
// A file named by the bytes it has on disk, which need not be UTF-8.
QByteArray readNative(const QByteArray &path) {
    // Opens the raw byte path through a C++ stream, so a name that is not valid UTF-8 still opens;
    // a missing file yields an empty array.
    std::ifstream in(path.constData(), std::ios::binary);
    return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
}

std::string linkText(const QString &path) {
    char named[4096];
    // readlink adds no terminator, so the string is built from the returned length; an error gives
    // an empty string.
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), named, sizeof named);
    return n < 0 ? std::string() : std::string(named, static_cast<std::size_t>(n));
}

} // namespace

TEST(IniFile, UnchangedFilesWriteBackByteForByte) {
    // Each input must come back identical: LF, CRLF, lone CR and mixed line ends, no final line
    // end, a UTF-8 BOM, Latin-1 bytes, a UTF-8 sequence cut short, empty input and blank lines
    // only.
    const QByteArray cases[] = {
        Profile,
        "[A]\nk=v\n",
        "[A]\r\nk=v",
        "preamble=1\r\n[A]\rk=v\r\n",
        "\xEF\xBB\xBF[A]\r\nk=\xC3\xA9\r\n",
        "[A]\r\nk=caf\xE9\r\n", // not UTF-8: read as Latin-1
        "[A]\r\nk=\xE2\x82",    // cut inside a UTF-8 character
        "",
        "\r\n\r\n",
    };
    for (const QByteArray &bytes : cases)
        EXPECT_EQ(IniFile::fromBytes(bytes).toBytes(), bytes) << bytes.toStdString();
}

TEST(IniFile, WritesReplaceInPlaceAppendToTheSectionAndAddNewSectionsAtTheEnd) {
    IniFile ini = IniFile::fromBytes(Profile);
    // Section and key match regardless of case, and the line keeps its spelling and the spaces
    // around '='; only the value changes.
    ini.writeInt(QStringLiteral("search"), QStringLiteral("endid"), 64);
    // A new key lands after the section's last key, ahead of the blank line that separates it from
    // the next section.
    ini.writeString(QStringLiteral("Search"), QStringLiteral("NewKey"), QStringLiteral("n"));
    ini.writeInt(QStringLiteral("InvExist"), QStringLiteral("2"), 0);
    // A section not yet present is added at the very end of the file.
    ini.writeInt(QStringLiteral("Language"), QStringLiteral("Set"), 2);
    EXPECT_EQ(ini.toBytes(), QByteArray("; kept comment\r\n"
                                        "[Search]\r\n"
                                        "StartID=1\r\n"
                                        "EndID = 64\r\n"
                                        "HideTab=0\r\n"
                                        "NewKey=n\r\n"
                                        "\r\n"
                                        "[Vendor]\r\n"
                                        "Unknown=keep me\r\n"
                                        "Other=x=y\r\n"
                                        "\r\n"
                                        "[InvExist]\r\n"
                                        "1=3\r\n"
                                        "2=0\r\n"
                                        "[Language]\r\n"
                                        "Set=2\r\n"));
}

TEST(IniFile, NewLinesTakeTheFilesLineEnd) {
    // New lines take the line end the file already uses; with none seen, as in empty input, CRLF
    // is used. A missing final line end is added before the new line.
    const struct {
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"[A]\nk=v\n", "[A]\nk=v\nn=1\n"},
        {"[A]\r\nk=v", "[A]\r\nk=v\r\nn=1\r\n"},
        {"", "[A]\r\nn=1\r\n"},
        {"[B]\n", "[B]\n[A]\nn=1\n"},
    };
    for (const auto &c : cases) {
        IniFile ini = IniFile::fromBytes(c.before);
        ini.writeInt(QStringLiteral("A"), QStringLiteral("n"), 1);
        EXPECT_EQ(ini.toBytes(), c.after) << c.before.toStdString();
    }
}

TEST(IniFile, LooksUpSectionsAndKeysRegardlessOfCase) {
    const IniFile ini = IniFile::fromBytes(Profile);
    const struct {
        const char *section;
        const char *key;
        const char *value; // null: missing
    } cases[] = {
        {"Search", "StartID", "1"},      {"SEARCH", "startid", "1"},       {"search", "EndID", "32"},
        {"vendor", "OTHER", "x=y"},      {"Vendor", "unknown", "keep me"}, {"Search", "Unknown", nullptr},
        {"Missing", "StartID", nullptr},
    };
    for (const auto &c : cases) {
        const QString section = QString::fromUtf8(c.section);
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(ini.hasKey(section, key), c.value != nullptr) << c.section << " " << c.key;
        EXPECT_EQ(ini.readString(section, key, QStringLiteral("def")),
                  c.value ? QString::fromUtf8(c.value) : QStringLiteral("def"))
            << c.section << " " << c.key;
    }
    // sections() and keys() give names as spelled and ordered in the file, not as asked for.
    EXPECT_EQ(ini.sections(), (QStringList{"Search", "Vendor", "InvExist"}));
    EXPECT_EQ(ini.keys(QStringLiteral("search")), (QStringList{"StartID", "EndID", "HideTab"}));
    // An unknown section yields an empty list rather than an error.
    EXPECT_TRUE(ini.keys(QStringLiteral("Missing")).isEmpty());
}

TEST(IniFile, TheFirstOfDuplicateSectionsAndKeysCounts) {
    // k=outside sits before any section, [a] repeats [A] and K repeats k; reading, writing and
    // sections() all use only the first [A] and its first k.
    IniFile ini = IniFile::fromBytes("k=outside\r\n[A]\r\nk=1\r\nK=2\r\n[a]\r\nk=3\r\n");
    EXPECT_EQ(ini.readString(QStringLiteral("A"), QStringLiteral("k")), "1");
    ini.writeString(QStringLiteral("a"), QStringLiteral("K"), QStringLiteral("9"));
    EXPECT_EQ(ini.toBytes(), QByteArray("k=outside\r\n[A]\r\nk=9\r\nK=2\r\n[a]\r\nk=3\r\n"));
    EXPECT_EQ(ini.sections(), (QStringList{"A"}));
}

TEST(IniFile, ReadIntGivesTheDefaultForAnythingButADecimalInteger) {
    const struct {
        const char *value;
        int expected;
    } cases[] = {{"12", 12}, {" -3 ", -3}, {"+4", 4},    {"abc", 77},
                 {"", 77},   {"1.5", 77},  {"0x10", 77}, {"99999999999", 77}};
    for (const auto &c : cases) {
        const IniFile ini = IniFile::fromBytes(QByteArray("[S]\r\nk=") + c.value + "\r\n");
        EXPECT_EQ(ini.readInt(QStringLiteral("S"), QStringLiteral("k"), 77), c.expected) << c.value;
    }
    // An IniFile with no content returns the default as well.
    EXPECT_EQ(IniFile().readInt(QStringLiteral("S"), QStringLiteral("k"), 5), 5);
}

TEST(IniFile, AValueWithLineBreaksStaysOnItsLine) {
    IniFile ini = IniFile::fromBytes("[S]\r\nk=1\r\n");
    // Each CR or LF in a written value turns into one space, so "\r\n" becomes two spaces and the
    // value cannot open a section of its own.
    ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("a\r\n[Evil]\nx=1"));
    EXPECT_EQ(ini.toBytes(), QByteArray("[S]\r\nk=a  [Evil] x=1\r\n"));
    // Read back, the text contains no [Evil] section.
    EXPECT_FALSE(IniFile::fromBytes(ini.toBytes()).hasSection(QStringLiteral("Evil")));
}

TEST(IniFile, ReadsAndKeepsUtf16WithByteOrderMark) {
    const QString text = QStringLiteral("[Language]\r\nSet=1\r\nName=\u65e5\u672c\u8a9e\r\n");
    for (const bool bigEndian : {false, true}) {
        // The byte order mark picks the encoding, and toBytes writes back with the same one.
        IniFile ini = IniFile::fromBytes(utf16(text, bigEndian));
        EXPECT_EQ(ini.encoding(), bigEndian ? IniFile::Encoding::Utf16Be : IniFile::Encoding::Utf16Le);
        EXPECT_EQ(ini.readString(QStringLiteral("language"), QStringLiteral("name")),
                  QStringLiteral("\u65e5\u672c\u8a9e"));
        EXPECT_EQ(ini.readInt(QStringLiteral("Language"), QStringLiteral("Set")), 1);
        ini.writeString(QStringLiteral("Language"), QStringLiteral("Set"), QStringLiteral("\u00e4"));
        EXPECT_EQ(
            ini.toBytes(),
            utf16(QStringLiteral("[Language]\r\nSet=\u00e4\r\nName=\u65e5\u672c\u8a9e\r\n"), bigEndian));
    }
}

TEST(IniFile, SaveReplacesTheFileAndTellsWhetherItExisted) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = tmp.filePath(QStringLiteral("PreviousSet.VIZ"));
    // A path that does not exist yet: existed() is false and save creates it with CRLF lines.
    IniFile fresh(path);
    EXPECT_FALSE(fresh.existed());
    fresh.writeInt(QStringLiteral("Search"), QStringLiteral("StartID"), 1);
    ASSERT_TRUE(fresh.save());
    EXPECT_EQ(readAll(path), QByteArray("[Search]\r\nStartID=1\r\n"));

    ASSERT_TRUE(writeAll(path, Profile));
    // The profile holds access codes: a file only its owner may read stays so.
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(path, ownerOnly));
    IniFile ini(path);
    EXPECT_TRUE(ini.existed());
    ini.writeInt(QStringLiteral("Search"), QStringLiteral("StartID"), 5);
    ASSERT_TRUE(ini.save());
    QByteArray expected = Profile;
    expected.replace("StartID=1", "StartID=5");
    EXPECT_EQ(readAll(path), expected);
    // ReadUser and WriteUser are masked off as they follow the current user; what remains must
    // still be owner read and write only.
    EXPECT_EQ(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly);
    // No temporary or backup file may remain beside the saved one.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{"PreviousSet.VIZ"});
}

TEST(IniFile, ASaveThatFailsLeavesTheOldFileWhole) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());

    // Target is a folder; target's folder is missing.
    const QString folder = tmp.filePath(QStringLiteral("Folder.VIZ"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // Scripted dialogs collect the message instead of opening a box.
    ScriptedDialogs dialogs;
    {
        const ScopedDialogs use(dialogs);
        IniFile onFolder = IniFile::fromBytes(Profile);
        // Loading a folder fails and reports through the dialogs; save must then refuse and leave
        // the folder in place.
        onFolder.load(folder);
        onFolder.writeInt(QStringLiteral("A"), QStringLiteral("k"), 1);
        EXPECT_FALSE(onFolder.save());
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(dialogs.Messages, QStringList{"Unable to read " + folder + ": Is a directory"});
    // A path whose folder does not exist cannot be saved.
    IniFile missingFolder(tmp.filePath(QStringLiteral("missing/x.VIZ")));
    missingFolder.writeInt(QStringLiteral("A"), QStringLiteral("k"), 1);
    EXPECT_FALSE(missingFolder.save());

    // The disk refuses the bytes halfway: a file-size limit below the new file's size.
    const QString path = tmp.filePath(QStringLiteral("MonitorSet.VIZ"));
    ASSERT_TRUE(writeAll(path, Profile));
    IniFile ini(path);
    // A 64 KiB value makes the new file far larger than the 4096-byte limit.
    ini.writeString(QStringLiteral("Big"), QStringLiteral("k"), QString(64 * 1024, QLatin1Char('x')));
    QString failure;
    {
        const hvn::test::FileSizeLimit small(4096);
        ASSERT_TRUE(small.set());
        // The write fails with EFBIG; the old bytes must stay as they were and no partial file may
        // remain.
        EXPECT_FALSE(ini.save(&failure));
    }
    EXPECT_EQ(failure, "Unable to write to " + path + ": " + SystemReason(EFBIG));
    EXPECT_EQ(readAll(path), Profile);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{"MonitorSet.VIZ"});
}

// A profile or layout kept elsewhere through links: the file at the chain's end is saved (made when it is
// missing), every link stays as it was, and nothing is left beside any of them.
TEST(IniFile, ASaveThroughLinksReplacesTheFileTheyNameAndKeepsThem) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString program = tmp.filePath(QStringLiteral("program"));
    const QString shared = tmp.filePath(QStringLiteral("shared"));
    const QByteArray sharedBytes = QFile::encodeName(shared);
    const QString path = program + "/PreviousSet.VIZ";
    QByteArray changed = Profile;
    changed.replace("StartID=1", "StartID=5");
    const struct {
        const char *What;
        std::vector<std::pair<QString, QByteArray>> Links; // where each stands, and the bytes it holds
        QByteArray File;                                   // what the last one names
        QByteArray Before;                                 // empty: missing
        QByteArray After;                                  // empty: the save fails
    } cases[] = {
        // Each relative target counts from its own link's folder.
        {"a relative chain of two links",
         {{path, "../shared/hop.VIZ"}, {shared + "/hop.VIZ", "sets/real.VIZ"}},
         sharedBytes + "/sets/real.VIZ",
         Profile,
         changed},
        {"a link to a missing file",
         {{path, sharedBytes + "/sets/new.VIZ"}},
         sharedBytes + "/sets/new.VIZ",
         {},
         "[Search]\r\nStartID=5\r\n"},
        {"a link into a missing folder",
         {{path, sharedBytes + "/gone/new.VIZ"}},
         sharedBytes + "/gone/new.VIZ",
         {},
         {}},
        // A name made where file names were Latin-1: "caf\xE9" is no UTF-8.
        {"a link whose target name is not UTF-8",
         {{path, "../shared/sets/caf\xE9.VIZ"}},
         sharedBytes + "/sets/caf\xE9.VIZ",
         Profile,
         changed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        // Folders are rebuilt for each case so links and files from the case before cannot
        // interfere.
        ASSERT_TRUE(QDir(program).removeRecursively() && QDir(shared).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(program) && QDir().mkpath(shared + "/sets"));
        for (const auto &[at, named] : c.Links)
            ASSERT_EQ(::symlink(named.constData(), QFile::encodeName(at).constData()), 0);
        if (!c.Before.isEmpty()) {
            // Written through std::ofstream with the raw bytes so a name that is not UTF-8 is made
            // exactly as given.
            std::ofstream(c.File.constData(), std::ios::binary) << c.Before.toStdString();
            ASSERT_EQ(readNative(c.File), c.Before);
        }
        // Lists each folder followed by its entries, links and special files included, to prove
        // the save adds nothing but its target.
        const auto everything = [&] {
            QStringList all;
            for (const QString &folder : {program, shared, shared + "/sets"})
                all << folder
                    << QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
            return all;
        };
        QStringList expectedFolders = everything();
        // A created target adds new.VIZ; appending it at the end matches because shared/sets is
        // listed last and is empty in that case.
        if (c.Before.isEmpty() && !c.After.isEmpty())
            expectedFolders.append(QStringLiteral("new.VIZ"));

        IniFile ini(path);
        ini.writeInt(QStringLiteral("Search"), QStringLiteral("StartID"), 5);
        QString failure;
        EXPECT_EQ(ini.save(&failure), !c.After.isEmpty()) << failure.toStdString();
        if (c.After.isEmpty()) {
            // The message names the file at the chain's end, not the link, and ends with ENOENT
            // for the missing folder.
            EXPECT_TRUE(failure.startsWith("Unable to write to " + QFile::decodeName(c.File)))
                << failure.toStdString();
            EXPECT_TRUE(failure.endsWith(": " + SystemReason(ENOENT))) << failure.toStdString();
        }
        // Every link must still hold its own text, relative ones included.
        for (const auto &[at, named] : c.Links)
            EXPECT_EQ(linkText(at), named.toStdString()) << at.toStdString();
        EXPECT_EQ(readNative(c.File).toStdString(), c.After.toStdString());
        EXPECT_EQ(everything().join(u'\n').toStdString(), expectedFolders.join(u'\n').toStdString());
        // A name that is no UTF-8 cannot be removed through QDir.
        ::unlink(c.File.constData());
    }
}

// As root ignores permissions and the tests may run as root, a child process gives root up and saves.
TEST(IniFile, AnExistingFileTheUserMayNotWriteIsRefusedAndKept) {
    // A folder any user may enter and write, so that only the file's own permissions stand in the way.
    QByteArray folder = "/tmp/hvn-protected-XXXXXX";
    // mkdtemp replaces the XXXXXX and creates the folder; the guard removes it however the test
    // ends.
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const auto removeFolder = qScopeGuard([&] { QDir(QFile::decodeName(folder)).removeRecursively(); });
    ASSERT_EQ(::chmod(folder.constData(), 0777), 0);
    const QString path = QFile::decodeName(folder) + "/PreviousSet.VIZ";
    ASSERT_TRUE(writeAll(path, Profile));
    // 0444: readable by all and writable by none, which only root would get past.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);

    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    // The child writes its outcome into report[1] and the parent reads report[0] until the child's
    // end closes.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        // Under root, groups, gid and uid are dropped in that order; the uid goes last because a
        // process without root can no longer change its gid. Any failure exits with 2.
        constexpr uid_t Nobody = 65534;
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0))
            ::_exit(2);
        ScriptedDialogs dialogs; // a box shown here would wait for nobody
        const ScopedDialogs use(dialogs);
        IniFile ini(path);
        ini.writeInt(QStringLiteral("Search"), QStringLiteral("StartID"), 5);
        QString failure;
        const QByteArray outcome = ini.save(&failure) ? QByteArray("saved") : failure.toUtf8();
        // _exit skips the atexit handlers the child inherited from the test process; status 3
        // means the report was not fully written.
        const bool sent = ::write(report[1], outcome.constData(), outcome.size()) == outcome.size();
        ::_exit(sent ? 0 : 3);
    }
    ::close(report[1]);
    QByteArray outcome;
    char buffer[512];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        outcome.append(buffer, n);
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "2: root could not be given up";

    // The child must report EACCES, the contents and the 0444 mode must stay, and the folder must
    // hold only that file.
    EXPECT_EQ(outcome.toStdString(),
              ("Unable to write to " + path + ": " + SystemReason(EACCES)).toStdString());
    EXPECT_EQ(readAll(path).toStdString(), Profile.toStdString());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(QDir(QFile::decodeName(folder))
                  .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                  .join(u'\n')
                  .toStdString(),
              "PreviousSet.VIZ");
}

// Each lookup costs the same however large the file is: a reader that scanned the file per lookup would
// take well over a minute here, with sections(), keys() and the reads below all over one file of 150,000
// lines.
TEST(IniFile, LookupsInAHugeFileStayCheap) {
    // 50,000 one-key sections then one section of 50,000 keys, 150,000 lines in all.
    constexpr int Count = 50000;
    QByteArray bytes;
    bytes.reserve(40 * 3 * Count);
    for (int i = 0; i < Count; ++i)
        bytes += "[S" + QByteArray::number(i) + "]\r\nKey=" + QByteArray::number(i) + "\r\n";
    bytes += "[Wide]\r\n";
    for (int i = 0; i < Count; ++i)
        bytes += "k" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
    IniFile ini = IniFile::fromBytes(bytes);

    const QStringList sections = ini.sections();
    ASSERT_EQ(sections.size(), Count + 1);
    const QStringList keys = ini.keys(QStringLiteral("wide"));
    ASSERT_EQ(keys.size(), Count);
    for (int i = 0; i < Count; ++i) {
        // Names from sections() and keys() are fed back in; the lowercase "key" and the uppercase
        // "WIDE" also test case-blind lookup.
        ASSERT_EQ(ini.readInt(sections[i], QStringLiteral("key"), -1), i);
        ASSERT_EQ(ini.readInt(QStringLiteral("WIDE"), keys[i], -1), i);
    }
    // A write to S7 spelled "s7" must be seen by the very next read of "S7".
    ini.writeInt(QStringLiteral("s7"), QStringLiteral("Key"), -7);
    EXPECT_EQ(ini.readInt(QStringLiteral("S7"), QStringLiteral("key")), -7);
}
