// Every writer that replaces a whole file, on a disk that takes none or only part of the new file, and with
// something other than its own fresh file at its temporary name: the old file stays byte for byte, nothing
// is left beside it, one message names the file and the system's reason, nothing outside is written.
#include "layout/page_layouts.h"
#include "layout/page_window.h"
#include "link/command_codes.h"
#include "logging/data_log.h"
#include "logging/data_log_name.h"
#include "logging/logging_parts.h"
#include "platform/file_io.h"
#include "tests/logging/logging_fixture.h"
#include "tests/support/bundled_config.h"
#include "tests/support/file_size_limit.h"

#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace hvn::test {
namespace {

namespace C = PendingCommandCode;

std::string text(const QStringList &messages) {
    return messages.join(u'\n').toStdString();
}

// Everything in the file's folder, links and FIFOs included.
QStringList besides(const QString &path) {
    return QFileInfo(path).dir().entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
}

bool isLink(const QString &path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Device 1 on the line with a quarter log and 40 registers to dump; the bundled profile, option and layout
// files under the program's folder (files of 0.5 to 3 KiB, as in the field).
class WholeFileSaves : public VirtualLine {
protected:
    void SetUp() override {
        VirtualLine::SetUp();
        placeBundledConfiguration(Program.path());
        QByteArray list = "Model,Text,Note\r\n";
        for (int k = 0; k < 40; ++k) {
            Chain.setHolding(1, 1100 + k, static_cast<std::uint16_t>(7 * k));
            list += "Reg" + QByteArray::number(k) + "," + QByteArray::number(1100 + k) + ",\r\n";
        }
        writeBytes(file("profile/ConfigModel.csv"), list);
        QDir().mkpath(file("ConfigLog"));
        QDir().mkpath(file("DataLog"));
        Layouts = PageLayoutsOf(*Form);
        ASSERT_NE(Layouts, nullptr);
    }

    QString file(const QString &relative) const { return Program.filePath(relative); }

    struct Writer {
        const char *What;
        QString Path;
        std::function<void()> Save;
        // What a save that failed for reason shows.
        std::function<QStringList(const QString &reason)> Failed;
        // A file the user keeps (and may keep elsewhere through a link), not one the program puts out.
        bool KeptByUser = false;
    };
    std::vector<Writer> writers() {
        const auto alone = [](const QString &path) {
            return [path](const QString &reason) {
                return QStringList{"Unable to write to " + path + ": " + reason};
            };
        };
        const QString profile = file("profile/PreviousSet.VIZ");
        const QString options = file("Standard/MonitorSet.VIZ");
        const QString layout = file("Standard/MonitorSet1.VIZ");
        const QString dump = file("ConfigLog/Config_ID1.csv");
        const QString quarter = quarterFile("0307");
        return {
            {"the profile", profile, [this, profile] { Form->SavePreviousSet(profile); }, alone(profile),
             true},
            {"the option file", options, [this, options] { Layouts->SaveMonitorSettings(options, true); },
             alone(options), true},
            {"a page layout", layout, [this, layout] { Layouts->SavePageLayout(layout, Form->pageBox(1)); },
             alone(layout), true},
            {"the register dump", dump, [this] { run(C::SaveGridSettings); },
             [this, dump](const QString &reason) {
                 return QStringList{"Error - ID 1: Unable to write to " + dump + ": " + reason +
                                        " (the earlier dump is kept)",
                                    "Not saved: ID 1 (their earlier dumps are kept in " + file("ConfigLog") +
                                        ")"};
             }},
            {"the quarter export", quarter, [this] { run(C::ExportQuarterLog); }, alone(quarter)},
        };
    }
    // The writer's file as a save with nothing in the way leaves it, and the messages of that save.
    QByteArray savedOnce(const Writer &w, QStringList &messages) {
        Dialogs.Messages.clear();
        w.Save();
        messages = Dialogs.Messages;
        Dialogs.Messages.clear();
        return readBytes(w.Path);
    }

    PageLayouts *Layouts = nullptr;
};

TEST_F(WholeFileSaves, ASaveTheDiskCannotHoldLeavesTheOldFileWholeAndSaysWhy) {
    for (const Writer &w : writers()) {
        QStringList messages;
        const QByteArray old = savedOnce(w, messages);
        ASSERT_GT(old.size(), 500) << w.What;
        // None of the new file, then part of it.
        for (const rlim_t limit : {rlim_t{0}, static_cast<rlim_t>(old.size() / 2)}) {
            SCOPED_TRACE(std::string(w.What) + ", file size limit " + std::to_string(limit));
            const QStringList folder = besides(w.Path);
            {
                const FileSizeLimit full(limit);
                ASSERT_TRUE(full.set());
                w.Save();
            }
            const QByteArray now = readBytes(w.Path);
            EXPECT_TRUE(now == old) << now.size() << " bytes for the " << old.size() << " there were";
            EXPECT_EQ(besides(w.Path), folder);
            EXPECT_EQ(text(Dialogs.Messages), text(w.Failed(SystemReason(EFBIG))));
            Dialogs.Messages.clear();
        }
    }
}

TEST_F(WholeFileSaves, WhatStandsAtTheTemporaryNameIsReplacedNeverWrittenThrough) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString victim = outside.filePath(QStringLiteral("victim.csv"));
    const QByteArray victimBytes = "someone else's file\r\n";
    const QString nowhere = outside.filePath(QStringLiteral("nowhere.csv"));
    const struct {
        const char *What;
        std::function<bool(const QByteArray &part)> Place;
    } obstacles[] = {
        {"a link to a file outside",
         [&](const QByteArray &part) {
             return ::symlink(QFile::encodeName(victim).constData(), part.constData()) == 0;
         }},
        {"a link to a missing file outside",
         [&](const QByteArray &part) {
             return ::symlink(QFile::encodeName(nowhere).constData(), part.constData()) == 0;
         }},
        {"a FIFO", [](const QByteArray &part) { return ::mkfifo(part.constData(), 0666) == 0; }},
    };
    for (const Writer &w : writers()) {
        QStringList messages;
        const QByteArray expected = savedOnce(w, messages);
        const QStringList folder = besides(w.Path);
        for (const auto &obstacle : obstacles) {
            SCOPED_TRACE(std::string(w.What) + ", " + obstacle.What);
            writeBytes(victim, victimBytes);
            QFile::remove(nowhere);
            const QString part = w.Path + ".part";
            ASSERT_TRUE(obstacle.Place(QFile::encodeName(part)));
            w.Save();
            EXPECT_EQ(text(Dialogs.Messages), text(messages));
            Dialogs.Messages.clear();
            EXPECT_EQ(readBytes(victim), victimBytes);
            EXPECT_FALSE(QFileInfo::exists(nowhere));
            EXPECT_FALSE(isLink(w.Path));
            const QByteArray now = readBytes(w.Path);
            EXPECT_TRUE(now == expected) << now.size() << " bytes for " << expected.size();
            EXPECT_EQ(besides(w.Path), folder);
            ::unlink(QFile::encodeName(part).constData());
        }
    }
}

// A user's file kept in another folder through a link is saved there and stays linked; a file the program
// puts out takes the link's place and leaves the linked file alone.
TEST_F(WholeFileSaves, ALinkAtAUsersFileIsFollowedAndAtAnOutputReplaced) {
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    const QByteArray start = "; the shared copy\r\n";
    for (const Writer &w : writers()) {
        SCOPED_TRACE(w.What);
        // What a save makes of that start in a plain file.
        writeBytes(w.Path, start);
        QStringList messages;
        const QByteArray expected = savedOnce(w, messages);
        ASSERT_NE(expected, start);

        const QString target = shared.filePath(QFileInfo(w.Path).fileName());
        writeBytes(target, start);
        ASSERT_TRUE(QFile::remove(w.Path));
        ASSERT_TRUE(QFile::link(target, w.Path));
        const QStringList here = besides(w.Path);
        const QStringList there = besides(target);
        w.Save();
        EXPECT_EQ(text(Dialogs.Messages), text(messages));
        Dialogs.Messages.clear();
        if (w.KeptByUser) {
            EXPECT_TRUE(isLink(w.Path));
            EXPECT_EQ(QFileInfo(w.Path).symLinkTarget().toStdString(), target.toStdString());
            EXPECT_EQ(readBytes(target).toStdString(), expected.toStdString());
        } else {
            EXPECT_FALSE(isLink(w.Path));
            EXPECT_EQ(readBytes(w.Path).toStdString(), expected.toStdString());
            EXPECT_EQ(readBytes(target).toStdString(), start.toStdString());
        }
        EXPECT_EQ(text(besides(w.Path)), text(here));
        EXPECT_EQ(text(besides(target)), text(there));
    }
}

TEST_F(WholeFileSaves, ADataLogWhoseHeaderCannotBeWrittenLeavesNoFileAndSaysWhy) {
    DataLog *log = Form->findChild<LoggingTools *>(QStringLiteral("LoggingTools"))->dataLog();
    const QString path = MakeDataLogFileName(Program.path(), Clock.wallTime()).value_or(QString());
    const auto tabShown = [this](QWidget *sheet) {
        return Form->PageControl->isTabVisible(Form->PageControl->indexOf(sheet));
    };
    // In design mode, and on the monitor mode's pages, where the start shows the "Main" page alone.
    for (const bool design : {true, false}) {
        Form->DesignModeActive = design ? 1 : 0;
        if (!design) {
            emit Form->Combo_SelectMode->activated(Form->Combo_SelectMode->currentIndex());
            Form->ConnectionOpen = true; // connected
            Dialogs.Messages.clear();    // the bundled mode's own messages
            ASSERT_TRUE(tabShown(Form->TabSheet2));
        }
        // No byte of the header, then part of it.
        for (const rlim_t limit : {rlim_t{0}, rlim_t{10}}) {
            SCOPED_TRACE((design ? "design mode, file size limit " : "file size limit ") +
                         std::to_string(limit));
            {
                const FileSizeLimit full(limit);
                ASSERT_TRUE(full.set());
                log->Image_DataLogClick();
            }
            // The "Main" page shown at the start may say that its layout file is missing.
            const QStringList said =
                design ? Dialogs.Messages : Dialogs.Messages.filter(QStringLiteral("Unable to write"));
            EXPECT_EQ(text(said), text({"Unable to write to " + path + ": " + SystemReason(EFBIG)}));
            Dialogs.Messages.clear();
            EXPECT_EQ(besides(path), QStringList());
            EXPECT_EQ(Form->DataLoggingActive, 0);
            EXPECT_FALSE(Form->Timer_Record->isActive());
            if (!design) {
                EXPECT_TRUE(tabShown(Form->TabSheet2)) << "the Config tab is hidden";
                EXPECT_TRUE(tabShown(Form->TabSheet3)) << "the Ctrl tab is hidden";
            }
        }
    }
}

// A new log starts a file of its own: whatever stands at the day's next name (a link to nowhere included)
// is passed over and left as it is, and the log starts at the name after.
TEST_F(WholeFileSaves, TheDataLogStartsPastWhateverStandsAtItsNextName) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString nowhere = outside.filePath(QStringLiteral("nowhere.csv"));
    const struct {
        const char *What;
        std::function<void(const QString &)> Place;
        std::function<bool(const QString &)> Unchanged;
    } cases[] = {
        {"a link to nowhere", [&](const QString &at) { ASSERT_TRUE(QFile::link(nowhere, at)); },
         [&](const QString &at) {
             return isLink(at) && QFileInfo(at).symLinkTarget() == nowhere && !QFileInfo::exists(nowhere);
         }},
        {"a folder", [](const QString &at) { writeBytes(at + QStringLiteral("/inside.txt"), "inside"); },
         [](const QString &at) {
             return QFileInfo(at).isDir() &&
                    besides(at + QStringLiteral("/inside.txt")) ==
                        QStringList{QStringLiteral("inside.txt")} &&
                    readBytes(at + QStringLiteral("/inside.txt")) == "inside";
         }},
        {"a FIFO", [](const QString &at) { ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0); },
         [](const QString &at) {
             struct stat st {};
             return ::lstat(QFile::encodeName(at).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
         }},
        {"a plain file", [](const QString &at) { writeBytes(at, "an earlier log\r\n"); },
         [](const QString &at) { return readBytes(at) == "an earlier log\r\n"; }},
    };
    Form->DesignModeActive = 1;
    DataLog *log = Form->findChild<LoggingTools *>(QStringLiteral("LoggingTools"))->dataLog();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        QDir(file("DataLog")).removeRecursively();
        QDir().mkpath(file("DataLog"));
        const QString first = MakeDataLogFileName(Program.path(), Clock.wallTime()).value_or(QString());
        ASSERT_TRUE(first.endsWith(QStringLiteral("_001.csv")));
        c.Place(first);
        Dialogs.Inputs.push_back(QStringLiteral("2"));
        log->Image_DataLogClick();
        EXPECT_EQ(text(Dialogs.Messages), "");
        Dialogs.Messages.clear();
        EXPECT_EQ(Form->DataLoggingActive, 1);
        EXPECT_EQ(log->Path.toStdString(), QString(first).replace("_001.csv", "_002.csv").toStdString());
        EXPECT_TRUE(readBytes(log->Path).startsWith(",ID,SN,Time,"));
        EXPECT_TRUE(c.Unchanged(first));
        if (Form->DataLoggingActive)
            log->Image_DataLogClick(); // stops
    }
}

} // namespace
} // namespace hvn::test
