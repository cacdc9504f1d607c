// The configuration bundled in resources/ is usable as it is: profile, caption table, mode folders and the
// simulated chain that the start script serves.
#include "mainwindow/form_main.h"
#include "platform/dialogs.h"
#include "sim/chain_file.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Checks that the bundled resources configuration works untouched. A copy laid out in a temporary
// folder, the way placeConfiguration lays it out, must open the main window with no message, six
// device nodes, at least one mode and the three Family entries in the profile, and must translate
// captions in two languages. The simulated chain file must load seven devices, and no register map
// may set an address twice. placeConfiguration runs before each form is built, because the form
// reads the folder passed to its constructor.
const QString Resources = QStringLiteral(HVN_SOURCE_DIR "/resources");

// What the start script does: the profile and caption table into profile/, each mode folder beside them.
void placeConfiguration(const QString &target) {
    // QFile::copy neither creates folders nor overwrites files, so profile/ must exist first or
    // both copies fail silently.
    QDir(target).mkpath(QStringLiteral("profile"));
    for (const char *f : {"PreviousSet.VIZ", "LangTable.VIZ"})
        QFile::copy(Resources + "/profile/" + f, target + "/profile/" + f);
    const QDir modes(Resources + "/modes");
    // NoDotAndDotDot keeps "." and ".." out, so only real mode folders are created and filled.
    for (const QString &mode : modes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDir(target).mkpath(mode);
        for (const QString &f : QDir(modes.filePath(mode)).entryList(QDir::Files))
            QFile::copy(modes.filePath(mode) + "/" + f, target + "/" + mode + "/" + f);
    }
}

} // namespace

TEST(BundledConfiguration, StartsWithDevicesModesWifiAddressAndAccessCodes) {
    QTemporaryDir program;
    placeConfiguration(program.path());
    hvn::ScriptedDialogs dlg;
    // For the test's lifetime, messages go to dlg instead of a box, so anything raised during
    // start-up lands in Messages.
    hvn::ScopedDialogs use(dlg);
    hvn::TForm_Main form(program.path());
    form.FormShow();

    EXPECT_TRUE(dlg.Messages.isEmpty());
    EXPECT_EQ(form.Bus.TcpHost, "127.0.0.1");
    ASSERT_NE(form.IdTreeRoot, nullptr);
    QStringList nodes;
    for (int k = 0; k < form.IdTreeRoot->childCount(); ++k)
        nodes << form.IdTreeRoot->child(k)->text(0);
    EXPECT_EQ(nodes, (QStringList{"ID:001", "ID:002", "ID:003", "ID:004", "ID:005", "ID:006"}));
    EXPECT_GE(form.Combo_SelectMode->count(), 1);
    // The profile is read back as text, or as an empty string if it cannot open, in which case
    // each code check fails and prints the missing code.
    const QString profile = [&] {
        QFile f(program.path() + "/profile/PreviousSet.VIZ");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }();
    for (const char *code : {"Family1=9826", "Family2=9743", "Family3=9918"})
        EXPECT_TRUE(profile.contains(QLatin1String(code))) << code;
}

TEST(BundledConfiguration, CaptionTableTranslatesTheWindowsOwnCaptions) {
    struct Case {
        int language;
        const char *start;
        const char *broadcast;
    };
    // Each language gets its own fresh copy and window, so the second case does not start from the
    // first case's switch.
    for (const Case c : {Case{1, "Start-ID", "Rundruf"}, Case{2, "ID début", "Diffusion"}}) {
        QTemporaryDir program;
        placeConfiguration(program.path());
        hvn::ScriptedDialogs dlg;
        hvn::ScopedDialogs use(dlg);
        hvn::TForm_Main form(program.path());
        form.LanguageChange(c.language);
        EXPECT_EQ(form.findChild<QLabel *>("Label_StartID")->text(), QString::fromUtf8(c.start));
        EXPECT_EQ(form.Radio_CmdBroadcast->text(), QLatin1String(c.broadcast));
        // Any "Search Error" line in the event list fails the case, and the whole list is printed
        // to show which lookup it was.
        EXPECT_FALSE(form.List_Event->toPlainText().contains("Search Error"))
            << form.List_Event->toPlainText().toStdString();
    }
}

TEST(BundledConfiguration, SimulatedChainLoads) {
    std::vector<hvn::sim::SimDevice> devices;
    std::string error;
    ASSERT_TRUE(hvn::sim::loadChainFile(HVN_SOURCE_DIR "/resources/sim/chain.ini", devices, error)) << error;
    // Six inverters and the storage inverter's power meter.
    ASSERT_EQ(devices.size(), 7u);
    // Devices are compared position by position, so the file's order matters. ID 252 is the
    // seventh entry, and baud values are the stored codes.
    const int ids[7] = {1, 2, 3, 4, 5, 6, 252};
    const int bauds[7] = {3, 2, 1, 3, 3, 3, 3};
    for (std::size_t i = 0; i < devices.size(); ++i) {
        EXPECT_EQ(devices[i].Id, ids[i]);
        EXPECT_EQ(devices[i].BaudCode, bauds[i]);
        EXPECT_FALSE(devices[i].Input.empty());
    }
}

// Within one register map, a later range that covers an address set before silently overwrites it: every
// address is set once.
TEST(BundledConfiguration, EveryRegisterMapSetsEachAddressOnce) {
    const QDir maps(Resources + "/sim");
    // The pattern matches keys such as "HR.10 =" or "IR.10-12=", capturing the kind, the first
    // address and an optional last address.
    const QRegularExpression key(QStringLiteral("^(HR|IR|Coil)\\.(\\d+)(?:-(\\d+))?\\s*="));
    for (const QString &name : maps.entryList({"*.ini"}, QDir::Files)) {
        QFile file(maps.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        // The map goes from "kind.address" to the line that set it. Kinds stay apart, so HR.5 and
        // IR.5 never clash.
        QMap<QString, int> firstLine;
        int lineNumber = 0;
        while (!file.atEnd()) {
            ++lineNumber;
            // lineNumber counts every line, including those that do not match, so the reported
            // numbers are the file's own.
            const QRegularExpressionMatch m = key.match(QString::fromUtf8(file.readLine()).trimmed());
            if (!m.hasMatch())
                continue;
            const int from = m.captured(2).toInt();
            // Without a range end, to equals from, so "Coil.7=" covers Coil.7 alone, while
            // "HR.10-12=" expands to HR.10, HR.11 and HR.12.
            const int to = m.captured(3).isEmpty() ? from : m.captured(3).toInt();
            for (int a = from; a <= to; ++a) {
                const QString address = m.captured(1) + "." + QString::number(a);
                EXPECT_FALSE(firstLine.contains(address))
                    << name.toStdString() << ": " << address.toStdString() << " set on lines "
                    << firstLine.value(address) << " and " << lineNumber;
                firstLine.insert(address, lineNumber);
            }
        }
    }
}
