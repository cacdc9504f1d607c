// The monitor-mode folders that ship with the program: every page of every bundled mode shows each
// panel its file places, without overlaps.
#include "layout_window.h"

#include "platform/inifile.h"

using namespace hvn;
using namespace hvn::test;

namespace {

// Runs on copies of the shipped resources inside the fixture's temporary folder, so saves during a
// test leave the source tree alone.
class BundledModes : public LayoutWindow {
protected:
    void SetUp() override {
        LayoutWindow::SetUp();
        copyTree(QStringLiteral(HVN_SOURCE_DIR "/resources/modes"), Dir.path());
        // SuperUser goes into its own subfolder, where the factory-layout test reads its Init
        // files.
        copyTree(QStringLiteral(HVN_SOURCE_DIR "/resources/SuperUser"), path("SuperUser"));
    }

    void copyTree(const QString &from, const QString &to) {
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
            QDir().mkpath(QFileInfo(target).absolutePath());
            // QFile::copy will not overwrite an existing target, so any file already there is
            // removed first.
            QFile::remove(target);
            ASSERT_TRUE(QFile::copy(file, target)) << target.toStdString();
        }
    }

    // The panels a bundled layout file places, by the panel catalogue's sections.
    QStringList panelsOfFile(const QString &relative) const {
        const IniFile ini(path(relative));
        QStringList names;
        // A panel counts as placed when its section's Height is not 40. Forty is both the
        // collapsed height and the default for a missing key, so collapsed and absent panels drop
        // out alike. Panels with an empty section are skipped.
        for (GroupPanel *p : Form->groupPanels())
            if (!p->section().isEmpty() && ini.readInt(p->section(), "Height", 40) != 40)
                names << p->objectName();
        // Sorted so the list can be compared directly with placed().
        names.sort();
        return names;
    }

    void expectNoOverlap(int page) const {
        const QStringList names = placed(page);
        // Compares each pair of placed panels once, with j starting after i.
        for (int i = 0; i < names.size(); ++i)
            for (int j = i + 1; j < names.size(); ++j)
                EXPECT_FALSE(Form->panel(names[i])->geometry().intersects(Form->panel(names[j])->geometry()))
                    << names[i].toStdString() << " " << names[j].toStdString();
    }
};

} // namespace

TEST_F(BundledModes, EveryPageOfTheDesignModeShowsItsPanels) {
    start();
    chooseMode("Moonlarks");
    // Page k of the mode is laid out from MonitorSet k, for the seven pages 0 to 6.
    for (int k = 0; k < 7; ++k) {
        clickPage(k);
        const QStringList expected = panelsOfFile(QStringLiteral("Moonlarks/MonitorSet%1.VIZ").arg(k));
        EXPECT_FALSE(expected.isEmpty()) << k;
        EXPECT_EQ(placed(k), expected) << k;
        expectNoOverlap(k);
    }
    EXPECT_EQ(Dialogs.Messages, QStringList());
}

TEST_F(BundledModes, StandardModeShowsTheLiveValuesAndEachFamilysPages) {
    start();
    struct Case {
        const char *Code;
        int Config, Ctrl;
    };
    // Family f's code opens Config from file 2f - 1 and Ctrl from file 2f. For example, 9743 opens
    // files 3 and 4.
    for (const Case &c : {Case{"9826", 1, 2}, Case{"9743", 3, 4}, Case{"9918", 5, 6}}) {
        chooseMode("Standard");
        // Page 0 keeps MonitorSet0 whichever family is opened.
        EXPECT_EQ(placed(0), panelsOfFile("Standard/MonitorSet0.VIZ"));
        EXPECT_TRUE(placed(0).contains("Group_GetAC1"));
        // The code is queued as the prompt's answer before page 1 is clicked, because that click
        // asks for it.
        Dialogs.Inputs.push_back(c.Code);
        clickPage(1);
        EXPECT_EQ(placed(1), panelsOfFile(QStringLiteral("Standard/MonitorSet%1.VIZ").arg(c.Config)))
            << c.Code;
        clickPage(2);
        EXPECT_EQ(placed(2), panelsOfFile(QStringLiteral("Standard/MonitorSet%1.VIZ").arg(c.Ctrl))) << c.Code;
    }
    EXPECT_EQ(Dialogs.Messages, QStringList());
}

TEST_F(BundledModes, FactoryLayoutsMatchTheDesignModesStartingLayouts) {
    // Each of the seven SuperUser/Init page files must hold the same bytes as the Moonlarks file
    // of that page.
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(readFile(QStringLiteral("SuperUser/Init/MonitorSet%1.VIZ").arg(k)),
                  readFile(QStringLiteral("Moonlarks/MonitorSet%1.VIZ").arg(k)))
            << k;
    EXPECT_FALSE(readFile("Standard/CountryList.VIZ").isEmpty());
    // CountryList must end with CRLF followed by END, with no line break after it.
    EXPECT_TRUE(readFile("Standard/CountryList.VIZ").endsWith("\r\nEND"));
}
