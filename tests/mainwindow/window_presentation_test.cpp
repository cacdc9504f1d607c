// The window as a technician meets it: translated panel titles, a help guide no program can open, the
// busy picture drawn without a compositor.
#include "mainwindow/form_main.h"
#include "mainwindow/form_wait.h"
#include "mainwindow/shell_open.h"
#include "platform/dialogs.h"
#include "tests/support/config_root.h"

#include <QFile>
#include <QLabel>
#include <QTextEdit>
#include <gtest/gtest.h>

using hvn::ScopedDialogs;
using hvn::ScriptedDialogs;
using hvn::TForm_Main;
using hvn::test::TempConfigRoot;

namespace {

// The bundled caption table beside the program.
void copyBundledLangTable(const TempConfigRoot &root) {
    QFile::remove(root.filePath("profile/LangTable.VIZ"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(HVN_SOURCE_DIR "/resources/profile/LangTable.VIZ"),
                            root.filePath("profile/LangTable.VIZ")));
}

QString title(const TForm_Main &form, const char *panel) {
    return form.panel(QString::fromLatin1(panel))->caption();
}

} // namespace

TEST(LanguageTable, MainPagePanelTitlesInGermanAndFrench) {
    struct Case {
        int Language;
        const char *Input1, *Bus, *Insulation, *Ground, *DcInj, *Repowering;
    };
    const Case cases[] = {
        {1, "Eingang 1", "Busspannung", "Isolation", "Erdstrom", "DC-Einspeisung", "Wiederanlauf"},
        {2, "Entrée 1", "Tension du bus", "Isolement", "Courant de terre", "Injection CC", "Redémarrage"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Language);
        TempConfigRoot root;
        root.writeProfile({"[Language]", QStringLiteral("Set=%1").arg(c.Language)});
        copyBundledLangTable(root);
        ScriptedDialogs dlg;
        ScopedDialogs use(dlg);
        TForm_Main form(root.path());
        form.FormShow();
        EXPECT_EQ(title(form, "Group_GetDC1"), QString::fromUtf8(c.Input1));
        EXPECT_EQ(title(form, "Group_GetVbus"), QString::fromUtf8(c.Bus));
        EXPECT_EQ(title(form, "Group_GetTotalBus"), QString::fromUtf8(c.Bus));
        EXPECT_EQ(title(form, "Group_Insulation"), QString::fromUtf8(c.Insulation));
        EXPECT_EQ(title(form, "Group_GroundCurr"), QString::fromUtf8(c.Ground));
        EXPECT_EQ(title(form, "Group_DcInj"), QString::fromUtf8(c.DcInj));
        EXPECT_EQ(title(form, "Group_RepoweringMode"), QString::fromUtf8(c.Repowering));
        // A title without Tag 1 stays as the window has it.
        EXPECT_EQ(title(form, "Group_GetDC3"), "Input 3");
        // Every caption with Tag 1 of the window finds its row.
        EXPECT_FALSE(form.List_Event->toPlainText().contains("Search Error"))
            << form.List_Event->toPlainText().toStdString();
    }
}

TEST(LanguageTable, FrenchTripTimeIsADuration) {
    TempConfigRoot root;
    root.writeProfile({"[Language]", "Set=2"});
    copyBundledLangTable(root);
    ScriptedDialogs dlg;
    ScopedDialogs use(dlg);
    TForm_Main form(root.path());
    form.FormShow();
    QStringList texts;
    for (const QLabel *l : form.panel(QStringLiteral("Group_GroundCurr"))->findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Durée"))) << texts.join('|').toStdString();
    EXPECT_FALSE(texts.contains("Heure"));
}

TEST(HelpGuide, NoProgramToOpenItSaysSoWithItsPath) {
    TempConfigRoot root;
    ScriptedDialogs dlg;
    ScopedDialogs use(dlg);
    hvn::ScopedShellOpen shell([](const QString &) { return false; });
    TForm_Main form(root.path());
    form.Btn_HelpClick();
    ASSERT_EQ(dlg.Messages.size(), 1);
    EXPECT_TRUE(dlg.Messages[0].contains(root.filePath("HVN_Guide.pdf"))) << dlg.Messages[0].toStdString();
    EXPECT_TRUE(QFile::exists(root.filePath("HVN_Guide.pdf")));
}

// Without a compositor a translucent window shows black where it is clear; the window is cut to the
// pictures' outline instead, so only the ring covers the values.
TEST(WaitWindow, CutToThePicturesOutlineNotTranslucent) {
    hvn::TForm_wait wait;
    EXPECT_FALSE(wait.testAttribute(Qt::WA_TranslucentBackground));
    const QRegion shape = wait.mask();
    ASSERT_FALSE(shape.isEmpty());
    EXPECT_FALSE(shape.contains(QPoint(2, 2)));                 // corner
    EXPECT_FALSE(shape.contains(QPoint(20 + 128, 20 + 132)));   // the ring's hole
    EXPECT_TRUE(shape.contains(QPoint(20 + 128, 20 + 44 + 1))); // the ring's top, under its pen
    EXPECT_TRUE(shape.boundingRect().intersects(QRect(20, 20, 257, 265)));
}

// A translated title leaves the panel's expanded height (its own Tag) alone.
TEST(LanguageTable, TranslatedTitleKeepsThePanelsExpandedHeight) {
    TempConfigRoot root;
    TForm_Main form(root.path());
    EXPECT_EQ(form.panel(QStringLiteral("Group_DcInj"))->tag(), 175);
    EXPECT_EQ(form.panel(QStringLiteral("Group_GetDC1"))->tag(), 150);
}
