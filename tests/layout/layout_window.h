#pragma once
// A main window on a temporary configuration root with a normal monitor mode, the design mode and the
// factory layouts, driven through its controls with scripted dialogs.
#include "layout/page_layouts.h"
#include "mainwindow/form_main.h"
#include "platform/dialogs.h"

#include <QByteArray>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>

namespace hvn::test {

// The name sum counted here on its own, so files written by the tests do not lean on the code tested.
inline int NameSum(const char *section) {
    int sum = 0;
    for (const char *c = section; *c; ++c)
        sum += static_cast<unsigned char>(*c);
    return sum;
}

struct Place {
    const char *Section;
    int Height; // the panel's height as it stands on the page; 40 = stored as not placed
    int Top;
    int Left;
};

// A layout file as the writer stores it.
inline QByteArray LayoutText(std::initializer_list<Place> places) {
    QByteArray text;
    for (const Place &p : places) {
        const int stored = p.Height == 40 ? 40 : p.Height + NameSum(p.Section);
        text += QByteArray("[") + p.Section + "]\r\nHeight=" + QByteArray::number(stored) +
                "\r\nTop=" + QByteArray::number(p.Top) + "\r\nLeft=" + QByteArray::number(p.Left) + "\r\n";
    }
    return text;
}

constexpr const char *DefaultProfile =
    "[Search]\r\nStartID=1\r\nEndID=5\r\nHideTab=0\r\n[Language]\r\nSet=0\r\n"
    "[AccessCode]\r\nFamily1=9826\r\nFamily2=9743\r\nFamily3=9918\r\n";
constexpr const char *PlainOptions = "[reclosureTime]\r\nRate=10\r\n";

class LayoutWindow : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    ScriptedDialogs Dialogs;
    std::unique_ptr<ScopedDialogs> DialogScope;
    std::unique_ptr<TForm_Main> Form;
    PageLayouts *Layouts = nullptr;

    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        DialogScope = std::make_unique<ScopedDialogs>(Dialogs);
        writeFile("profile/PreviousSet.VIZ", DefaultProfile);
        writeMode("Normal");
        writeMode("Moonlarks");
        writeFile("SuperUser-Init/MonitorSet.VIZ", PlainOptions);
        for (int k = 0; k < 7; ++k)
            writeFile(QStringLiteral("SuperUser/Init/MonitorSet%1.VIZ").arg(k), "");
    }

    void TearDown() override {
        Form.reset();
        DialogScope.reset();
    }

    QString path(const QString &relative) const { return Dir.path() + QLatin1Char('/') + relative; }

    void writeFile(const QString &relative, const QByteArray &bytes) {
        const QString p = path(relative);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QByteArray readFile(const QString &relative) const {
        QFile f(path(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The option file and seven empty layout files.
    void writeMode(const QString &mode, const QByteArray &options = PlainOptions) {
        writeFile(mode + "/MonitorSet.VIZ", options);
        for (int k = 0; k < 7; ++k)
            writeFile(QStringLiteral("%1/MonitorSet%2.VIZ").arg(mode).arg(k), "");
    }

    // Every file under the root but the profile, which every close writes.
    QMap<QString, QByteArray> modeFiles() const {
        QMap<QString, QByteArray> files;
        QDirIterator it(Dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            if (!p.contains("/profile/"))
                files.insert(p, readFile(QDir(Dir.path()).relativeFilePath(p)));
        }
        return files;
    }

    void start() {
        Form = std::make_unique<TForm_Main>(Dir.path());
        Form->FormShow();
        Layouts = PageLayoutsOf(*Form);
        ASSERT_NE(Layouts, nullptr);
    }

    // The user's choice in the mode list.
    void chooseMode(const QString &mode) {
        const int index = Form->Combo_SelectMode->findText(mode);
        ASSERT_GE(index, 0) << mode.toStdString();
        Form->Combo_SelectMode->setCurrentIndex(index);
        emit Form->Combo_SelectMode->activated(index);
    }

    // The user's click on the k-th shown tab.
    void clickPage(int shown) {
        QTabWidget *pc = Form->PageControl;
        for (int i = 0, k = 0; i < pc->count(); ++i) {
            if (!pc->isTabVisible(i))
                continue;
            if (k++ == shown) {
                pc->setCurrentIndex(i);
                return;
            }
        }
        FAIL() << "no shown tab " << shown;
    }

    QStringList shownTabCaptions() const {
        QStringList out;
        for (int i = 0; i < Form->PageControl->count(); ++i)
            if (Form->PageControl->isTabVisible(i))
                out << Form->PageControl->tabText(i);
        return out;
    }

    GroupPanel *panel(const QString &name) const {
        GroupPanel *p = Form->panel(name);
        EXPECT_NE(p, nullptr) << name.toStdString();
        return p;
    }

    // Names of the shown group panels standing in page box k, sorted.
    QStringList placed(int k) const {
        QStringList names;
        for (GroupPanel *p : Form->groupPanels())
            if (!p->isHidden() && p->parentWidget() == Form->pageBox(k))
                names << p->objectName();
        names.sort();
        return names;
    }

    // Names of every shown group panel, wherever it stands, sorted.
    QStringList shownPanels() const {
        QStringList names;
        for (GroupPanel *p : Form->groupPanels())
            if (!p->isHidden())
                names << p->objectName();
        names.sort();
        return names;
    }

    // A control the page helpers build; added here when the panel does not hold it yet.
    template <class W> W *ensureControl(const QString &panelName, const QString &name) {
        if (auto *w = Form->findChild<W *>(name))
            return w;
        auto *w = new W(Form->panel(panelName));
        w->setObjectName(name);
        return w;
    }
};

} // namespace hvn::test
