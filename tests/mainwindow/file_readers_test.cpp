// Every reader of a configuration, list, table, setting, image or chain file against a link to
// /dev/zero, a folder and a file one byte above its limit: each names the file and why, none aborts.
#include "layout/option_file.h"
#include "logging/register_dump.h"
#include "logging/setting_file.h"
#include "mainwindow/autoid/autoid_page.h"
#include "mainwindow/form_main.h"
#include "pages/family1/country_list.h"
#include "platform/dialogs.h"
#include "platform/file_io.h"
#include "platform/inifile.h"
#include "sim/chain_file.h"
#include "upgrade/upgrade_tool.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cctype>
#include <gtest/gtest.h>
#include <tuple>

namespace hvn::test {
namespace {

// Appended to the caption table, country list, LogicID and INI file names, so each case creates
// the file under the same name that its reader builds with this extension.
const QString Viz = QLatin1String(ConfigFileExtension);

// The limits are typed here, not taken from the code: moving one is a change the tests must see.
struct Reader {
    const char *Name;
    QString File; // relative to the program folder
    // Size in MiB that the reader accepts. The AboveLimit case writes LimitMiB * 1024 * 1024 + 1
    // bytes, so 4 gives 4194305.
    int LimitMiB;
    // Reads the file at programDir/File and gives what the user or the caller is told.
    std::function<QString(const QString &programDir, TForm_Main &form, ScriptedDialogs &dialogs)> Read;
};

// Joins every message the scripted dialogs recorded with " | ", so one contains check covers them
// all. It gives an empty string when nothing was shown, which then fails both checks.
QString shown(ScriptedDialogs &dialogs) {
    return dialogs.Messages.join(QStringLiteral(" | "));
}

// Built anew on each call. The test, caseName and the Range in the instantiation all index it, so
// its order and count must stay the same between calls.
std::vector<Reader> readers() {
    return {
        {"INI file (profile, option files, layouts)", "profile/PreviousSet" + Viz, 4,
         [](const QString &dir, TForm_Main &, ScriptedDialogs &d) {
             // The INI case reports through the dialogs; it also requires save to report failure
             // on each hostile path.
             const IniFile ini(dir + "/profile/PreviousSet" + Viz);
             EXPECT_FALSE(ini.save());
             return shown(d);
         }},
        {"caption table", "profile/LangTable" + Viz, 4,
         [](const QString &, TForm_Main &form, ScriptedDialogs &d) {
             // The caption table is reached only through the form: this case switches the language
             // to index 1 and reads what the dialogs showed.
             form.LanguageChange(1);
             return shown(d);
         }},
        {"country list", "mode/CountryList" + Viz, 4,
         [](const QString &dir, TForm_Main &, ScriptedDialogs &d) {
             CountryTable table;
             // The country list loader takes the mode folder, not the file path.
             table.load(dir + "/mode");
             return shown(d);
         }},
        {"LogicID list", "mode/LogicID" + Viz, 4,
         [](const QString &dir, TForm_Main &form, ScriptedDialogs &d) {
             // The LogicID reader belongs to the AutoIdPage that the form built, found as its
             // child, and is given the mode folder.
             form.findChild<AutoIdPage *>()->LoadLogicIdList(dir + "/mode");
             return shown(d);
         }},
        {"register list", "profile/ConfigModel.csv", 4,
         [](const QString &dir, TForm_Main &, ScriptedDialogs &) {
             std::vector<ConfigArch> list;
             QString reason;
             EXPECT_FALSE(ReadRegisterList(dir + "/profile/ConfigModel.csv", list, reason));
             // The register list shows nothing itself and only fills reason, so the message is
             // built with UnableToRead to let the path and reason checks apply to it.
             return UnableToRead(dir + "/profile/ConfigModel.csv", reason);
         }},
        {"setting file", "setting.csv", 16,
         [](const QString &dir, TForm_Main &, ScriptedDialogs &) {
             const SettingFile file = ReadSettingFile(dir + "/setting.csv");
             // An absent Unreadable becomes an empty reason, so the message then lacks the
             // expected reason and the check fails.
             return UnableToRead(dir + "/setting.csv", file.Unreadable.value_or(QString()));
         }},
        {"HEX image", "image.hex", 64,
         [](const QString &dir, TForm_Main &, ScriptedDialogs &) {
             upgradeTool tool;
             HexGridModel grid;
             QStringList messages;
             ImageLogs logs;
             logs.Message = [&messages](const QString &t) { messages << t; };
             // Image messages arrive through the logs callback rather than the dialogs; each
             // hostile file must make LoadImageFile return 1.
             EXPECT_EQ(tool.LoadImageFile(dir + "/image.hex", grid, logs), 1);
             return messages.join(QStringLiteral(" | "));
         }},
        {"BIN image", "image.bin", 16,
         [](const QString &dir, TForm_Main &, ScriptedDialogs &) {
             upgradeTool tool;
             HexGridModel grid;
             QStringList messages;
             ImageLogs logs;
             logs.Message = [&messages](const QString &t) { messages << t; };
             EXPECT_EQ(tool.LoadImageFile(dir + "/image.bin", grid, logs), 1);
             return messages.join(QStringLiteral(" | "));
         }},
        {"simulator chain file", "chain.ini", 4,
         [](const QString &dir, TForm_Main &, ScriptedDialogs &) {
             std::vector<sim::SimDevice> devices;
             std::string error;
             // The chain reader takes a std::string path and fills error, which is converted back
             // for the checks.
             EXPECT_FALSE(sim::loadChainFile((dir + "/chain.ini").toStdString(), devices, error));
             return QString::fromStdString(error);
         }},
    };
}

// Its order must match the hostile name array in caseName, which is indexed by the enum's value.
enum class Hostile { DevZero, Folder, AboveLimit };

// One window per case: a busy machine builds many windows slowly, and one test building them all could
// outlast its time limit.
class FileReaders : public ::testing::TestWithParam<std::tuple<std::size_t, Hostile>> {};

TEST_P(FileReaders, EachRefusesAnEndlessFileAFolderAndAFileAboveItsLimitByName) {
    const Reader r = readers().at(std::get<0>(GetParam()));
    const Hostile h = std::get<1>(GetParam());
    QTemporaryDir program;
    const QString path = program.filePath(r.File);
    // Creates the parent folders, such as profile or mode, that File names.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QString reason;
    if (h == Hostile::DevZero) {
        // A link to /dev/zero reads without end, so the reader must reject it as not a regular
        // file instead of reading it.
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
        reason = QStringLiteral("not a regular file");
    } else if (h == Hostile::Folder) {
        ASSERT_TRUE(QDir().mkpath(path));
        // A folder standing at the file's path must give the system text for EISDIR.
        reason = SystemReason(EISDIR);
    } else {
        QFile big(path);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(static_cast<qint64>(r.LimitMiB) * 1024 * 1024 + 1));
        reason = QStringLiteral("larger than its limit of %1 MiB").arg(r.LimitMiB);
    }
    SCOPED_TRACE(std::string(r.Name) + " / " + reason.toStdString());
    ScriptedDialogs dialogs;
    ScopedDialogs use(dialogs);
    TForm_Main form(program.path());
    // Drops messages shown while the form was built, so only the reader's own messages are
    // checked.
    dialogs.Messages.clear();
    const QString told = r.Read(program.path(), form, dialogs);
    // The message must name both the file's full path and why it was refused.
    EXPECT_TRUE(told.contains(path)) << told.toStdString();
    EXPECT_TRUE(told.contains(reason)) << told.toStdString();
}

// The name is the alphanumerics of the reader's Name up to its first '(' plus the hostile kind:
// "INI file (profile, …)" with Folder gives "INIfile_Folder".
std::string caseName(const ::testing::TestParamInfo<FileReaders::ParamType> &info) {
    static const char *const hostile[] = {"DevZero", "Folder", "AboveLimit"};
    std::string name;
    for (const char c : std::string(readers().at(std::get<0>(info.param)).Name)) {
        if (c == '(')
            break;
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    }
    return name + "_" + hostile[static_cast<int>(std::get<1>(info.param))];
}

// 9 readers times 3 hostile kinds give 27 cases.
INSTANTIATE_TEST_SUITE_P(EveryReader, FileReaders,
                         ::testing::Combine(::testing::Range<std::size_t>(0, readers().size()),
                                            ::testing::Values(Hostile::DevZero, Hostile::Folder,
                                                              Hostile::AboveLimit)),
                         caseName);

} // namespace
} // namespace hvn::test
