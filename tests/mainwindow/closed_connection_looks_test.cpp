// Once a connection has closed, by "Disconnect" or a lost line, each page shows what the same page of a
// window that never read shows: texts, colours, pictures, what is shown or enabled, checks and choices, the
// top bar and the status panels that show a read value. A lost line shows it before any box that says so,
// the box of a command that lost it included. A view or mode chosen while connected is the never-read
// window's choice too.
#include "layout/page_layouts.h"
#include "link/command_codes.h"
#include "panels/group_panel.h"
#include "platform/inifile.h"
#include "sim/chain_file.h"
#include "tests/support/bundled_config.h"
#include "tests/support/window_on_line.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>

namespace hvn {
namespace {

// Lost in a command: the line goes while the command runs, which says so in its own box first.
enum class Close {
    Disconnect,
    Lost,
    LostInSettingFile,
    LostInDump,
    LostInQuarterExport,
    LostInOnSiteRecord,
    LostInScan
};

// Made after the first pass read, and by the window that never read.
enum class Choice {
    None,
    EngineerView, // the Main page's output option "Engineer": per-phase values and captions
    PerPhaseMode, // design mode chosen again, its options now holding the per-phase view
    StandardMode, // "Standard" chosen
};

struct Row {
    int Page; // tab index of the design mode, which stands every panel on its page
    Close How;
    Choice Chosen = Choice::None;
};

struct CloseKind {
    Close How;
    const char *Name;
    int Command;          // the command that runs when the line goes; 0 for none
    const char *FirstBox; // how the first box begins
};

const CloseKind Kinds[] = {
    {Close::Disconnect, "Disconnect", 0, nullptr},
    {Close::Lost, "Lost", 0, "Connection lost"},
    {Close::LostInSettingFile, "LostInSettingFile", PendingCommandCode::ApplyGridSettings, "COMM Error"},
    {Close::LostInDump, "LostInDump", PendingCommandCode::SaveGridSettings, "COMM Error - "},
    {Close::LostInQuarterExport, "LostInQuarterExport", PendingCommandCode::ExportQuarterLog, "COMM Error"},
    {Close::LostInOnSiteRecord, "LostInOnSiteRecord", PendingCommandCode::WriteOnSiteRepair, "COMM Error"},
    {Close::LostInScan, "LostInScan", PendingCommandCode::ScanIds, "COM Error"},
};

const CloseKind &kindOf(Close how) {
    for (const CloseKind &k : Kinds)
        if (k.How == how)
            return k;
    return Kinds[0];
}

std::string rowName(const Row &r) {
    static const char *const choices[] = {"", "_EngineerView", "_PerPhaseMode", "_StandardMode"};
    return "Page" + std::to_string(r.Page) + "_" + kindOf(r.How).Name + choices[static_cast<int>(r.Chosen)];
}

void PrintTo(const Row &r, std::ostream *os) {
    *os << rowName(r);
}

// A message box that lets the test look at the window while it is shown.
class WatchedDialogs : public ScriptedDialogs {
public:
    std::function<void()> OnMessage;
    void message(const QString &text, const QString &title) override {
        if (OnMessage)
            OnMessage();
        ScriptedDialogs::message(text, title);
    }
};

using Looks = std::map<QString, QString>;

QString colourText(const QWidget *w) {
    QString out = w->palette().color(QPalette::WindowText).name();
    if (const auto *l = qobject_cast<const QLabel *>(w))
        out += QStringLiteral(" value %1 flag %2")
                   .arg(static_cast<int>(GetValueColour(l)))
                   .arg(static_cast<int>(GetFlagColour(l)));
    return out;
}

// A value not read: "??" in red once a close marked it stale; in a window that never read, its first text in
// blue. Either is what the window shows of a value it does not have.
bool valueNotRead(const QWidget *w, bool neverRead) {
    const auto *l = qobject_cast<const QLabel *>(w);
    if (!l)
        return false;
    if (neverRead)
        return GetValueColour(l) == ValueColour::Blue;
    return IsMarkedStale(l) && l->text() == QStringLiteral("??");
}

QString pictureText(const QLabel *l) {
    const QImage image = l->pixmap().toImage();
    if (image.isNull())
        return QStringLiteral("no picture");
    return QStringLiteral("picture %1")
        .arg(qHash(QByteArray(reinterpret_cast<const char *>(image.constBits()),
                              static_cast<int>(image.sizeInBytes()))));
}

// Where a control stands and its size follow the texts beside it, which differ for a value not read ("??"
// once stale, its first text before): a panel's width is the layout's.
QString lookOf(const QWidget *w, bool neverRead) {
    if (w->isHidden())
        return QStringLiteral("hidden");
    QStringList parts;
    parts << (w->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"));
    if (qobject_cast<const GroupPanel *>(w))
        parts << QStringLiteral("%1 wide").arg(w->width());
    if (const auto *l = qobject_cast<const QLabel *>(w)) {
        if (valueNotRead(w, neverRead))
            parts << QStringLiteral("a value not read");
        else
            parts << "text \"" + l->text() + "\"" << colourText(w);
        parts << pictureText(l);
    }
    if (const auto *b = qobject_cast<const QAbstractButton *>(w))
        parts << "caption \"" + b->text() + "\"" << (b->isChecked() ? "checked" : "not checked");
    if (const auto *c = qobject_cast<const QComboBox *>(w)) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        parts << QStringLiteral("index %1 of [%2]").arg(c->currentIndex()).arg(items.join(u','));
    }
    return parts.join(QStringLiteral(", "));
}

class ClosedConnectionLooks : public test::WindowOnLine, public ::testing::WithParamInterface<Row> {
protected:
    // The looks of the page's widgets, the top bar's and the status panels that a read may fill.
    Looks looks(bool neverRead = false) const {
        // Laid out as the window shows it.
        QApplication::processEvents();
        Looks out;
        QWidget *page = form->PageControl->widget(GetParam().Page);
        for (QWidget *root : {page, static_cast<QWidget *>(form->Group_Top)})
            for (const QWidget *w : root->findChildren<QWidget *>()) {
                // Connect and Disconnect show the connection, not the device.
                const bool connection = w == static_cast<QWidget *>(form->OpenPort) ||
                                        w == static_cast<QWidget *>(form->ClosePortButton);
                // The dump's caption tells how that command went, not what a read showed.
                const bool commandCaption = w->objectName() == QLatin1String("Label_GridSetLog");
                if (!connection && !commandCaption && !w->objectName().isEmpty() &&
                    !w->objectName().startsWith(QLatin1String("qt_")))
                    out[w->objectName()] = lookOf(w, neverRead);
            }
        for (const int panel : {6, 7, 9, 10})
            out[QStringLiteral("status panel %1").arg(panel)] = form->statusText(panel);
        return out;
    }

    void SetUp() override {
        test::placeBundledConfiguration(root.path());
        const std::string text = "[Device1]\nId=1\nBaudCode=3\nMap=main_page.ini\nMap=family1.ini\n"
                                 "Map=family2.ini\nMap=family2_3p.ini\nMap=family3.ini\n";
        std::vector<sim::SimDevice> devices;
        std::string error;
        ASSERT_TRUE(sim::parseChain(text, HVN_SOURCE_DIR "/resources/sim", devices, error)) << error;
        chain.addDevice(devices.at(0));
        // Values unlike the not-read look: the warning bits W7 and W11, two strings, protocol 5, model
        // type 0x1203, grid unlock not allowed.
        chain.setInput(1, 53282, 0x0880);
        chain.setInput(1, 40986, 2);
        chain.setHolding(1, 802, 5);
        chain.setHolding(1, 25338, 0x1203);
        chain.setHolding(1, 25411, 0);
    }

    void chooseMode(const char *name) {
        const int index = form->Combo_SelectMode->findText(QLatin1String(name));
        ASSERT_GE(index, 0) << name;
        form->Combo_SelectMode->setCurrentIndex(index);
        emit form->Combo_SelectMode->activated(index);
    }

    void choose() {
        switch (GetParam().Chosen) {
        case Choice::None:
            break;
        case Choice::EngineerView:
            PageLayoutsOf(*form)->Pop_Click(1032);
            break;
        case Choice::PerPhaseMode: {
            IniFile options(root.filePath(QStringLiteral("Moonlarks/MonitorSet.VIZ")));
            options.writeInt(QStringLiteral("Write"), QStringLiteral("ShowAcMode"), 2);
            ASSERT_TRUE(options.save());
            chooseMode("Moonlarks");
            break;
        }
        case Choice::StandardMode:
            chooseMode("Standard");
            break;
        }
        QApplication::processEvents();
    }

    // The design mode, which stands every panel on its page, with the row's page shown; device 1 listed.
    void open() {
        form = std::make_unique<TForm_Main>(root.path());
        form->resize(900, 500);
        form->show();
        form->FormShow();
        form->Bus.Port.Backend = link.Serial;
        form->DeviceList.Count = 1;
        form->DeviceList.Ids[0] = 1;
        form->DeviceList.BaudCodes[0] = 3;
        chooseMode("Moonlarks");
        ASSERT_EQ(form->DesignModeActive, 1);
        form->PageControl->setCurrentIndex(GetParam().Page);
        QApplication::processEvents();
    }

    // The widgets whose look differs, the first few with both looks.
    static std::string differences(const Looks &expected, const Looks &got) {
        QStringList names, shownHere;
        for (const auto &[name, look] : expected) {
            const auto it = got.find(name);
            const QString now = it == got.end() ? QStringLiteral("<gone>") : it->second;
            if (now == look)
                continue;
            names << name;
            if (shownHere.size() < 12)
                shownHere << name + ": " + now + "\n   not read: " + look;
        }
        if (names.isEmpty())
            return {};
        return QStringLiteral("%1 differ: %2\n%3")
            .arg(names.size())
            .arg(names.join(QStringLiteral(", ")), shownHere.join(u'\n'))
            .toStdString();
    }

    WatchedDialogs watched;
    ScopedDialogs useWatched{watched};
};

// The window reads two passes, the row's choice made after the first, and the connection closes; the page
// then looks as in a window that never read and made the same choice, and on a lost line already when the
// box says so.
TEST_P(ClosedConnectionLooks, APageShowsNothingOfTheLastReadOnceTheConnectionHasClosed) {
    open();
    ASSERT_FALSE(HasFatalFailure());
    choose();
    ASSERT_FALSE(HasFatalFailure());
    const Looks notRead = looks(true);
    form.reset();

    open();
    ASSERT_FALSE(HasFatalFailure());
    form->Radio_ComRS485->setChecked(true);
    form->Combo_COM->setEditText(QStringLiteral("sim"));
    const CloseKind &kind = kindOf(GetParam().How);
    const QString settingFile = root.filePath(QStringLiteral("setting.csv"));
    QFile file(settingFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Model,Text,Note\r\nFreq,1072,601\r\n");
    file.close();
    watched.Paths.push_back(settingFile);
    Looks whileRead;
    std::vector<Looks> underTheBoxes;
    int pass = 0;
    std::function<void()> atSecondPass;
    form->RegisterPollItem(PollSlot::RPR_OVGR, [&](Modbus &bus, std::uint8_t stop, std::int32_t) {
        if (stop == 1)
            return 1;
        if (atSecondPass) {
            if (++pass == 2)
                atSecondPass();
            return 0;
        }
        if (++pass < 2) {
            choose();
            return 0;
        }
        whileRead = looks();
        if (GetParam().How == Close::Disconnect) {
            form->ClosePortClick();
            return 0;
        }
        // The command runs after this, the last item of the pass.
        if (kind.Command != 0)
            bus.PostCommand(kind.Command);
        link.Serial->FailRead = true;
        return 0;
    });
    watched.OnMessage = [&] { underTheBoxes.push_back(looks()); };
    form->OpenPortClick();
    watched.OnMessage = nullptr;
    ASSERT_FALSE(form->connected());

    ASSERT_FALSE(differences(notRead, whileRead).empty()) << "the read showed nothing of the device";
    const std::string afterClose = differences(notRead, looks());
    EXPECT_TRUE(afterClose.empty()) << afterClose;
    if (!kind.FirstBox) {
        EXPECT_TRUE(watched.Messages.isEmpty()) << watched.Messages.join("; ").toStdString();
    } else {
        ASSERT_FALSE(watched.Messages.isEmpty());
        EXPECT_TRUE(watched.Messages[0].startsWith(QLatin1String(kind.FirstBox)))
            << watched.Messages.join("; ").toStdString();
    }
    if (GetParam().How == Close::Lost) {
        EXPECT_EQ(watched.Messages.size(), 1);
    }
    for (std::size_t k = 0; k < underTheBoxes.size(); ++k) {
        const std::string underTheBox = differences(notRead, underTheBoxes[k]);
        EXPECT_TRUE(underTheBox.empty())
            << "under the box \"" << watched.Messages.value(static_cast<int>(k)).toStdString()
            << "\": " << underTheBox;
    }
    // A mode choice lays out no voltage titles (the popup's view does): the view is looked at again after a
    // new Connect.
    if (GetParam().Chosen != Choice::EngineerView)
        return;

    // The next connection shows the per-phase view chosen, read.
    link.Serial->FailRead = false;
    pass = 0;
    QStringList notShown;
    atSecondPass = [&] {
        for (const char *name : {"Label19", "Label153", "Label54"})
            if (child<QLabel>(name)->text() != QStringLiteral("Voltage(L-N)"))
                notShown << QString::fromLatin1(name) + " \"" + child<QLabel>(name)->text() + "\"";
        for (const char *name : {"Label45", "Label46", "Label227", "Label157", "Label158", "Label241",
                                 "Label64", "Label65", "Label244"})
            if (child(name)->isHidden())
                notShown << QString::fromLatin1(name) + " hidden";
        for (const QChar phase : {u'R', u'S', u'T'})
            for (const QString &name :
                 {"Label_Vac" + QString(phase) + "_GridRed", "Label_Vac" + QString(phase) + "_Out",
                  "Label_Vac" + QString(phase) + "_OutRed", "Label_Fac" + QString(phase) + "_Red"}) {
                const auto *l = form->findChild<QLabel *>(name);
                if (!l || l->isHidden() || GetValueColour(l) != ValueColour::Blue ||
                    l->text() == QStringLiteral("??"))
                    notShown << name + (l ? " \"" + l->text() + (l->isHidden() ? "\" hidden" : "\"")
                                          : QString());
            }
        form->ClosePortClick();
    };
    form->OpenPortClick();
    ASSERT_EQ(pass, 2) << "the next connection read no two passes";
    EXPECT_TRUE(notShown.isEmpty()) << notShown.join(QStringLiteral(", ")).toStdString();
}

std::vector<Row> rows() {
    std::vector<Row> out;
    for (int page = 0; page <= 6; ++page)
        for (const Close how : {Close::Disconnect, Close::Lost, Close::LostInSettingFile})
            out.push_back({page, how});
    // The Main page and the one with the most a read shows.
    for (const int page : {0, 4})
        for (const Close how :
             {Close::LostInDump, Close::LostInQuarterExport, Close::LostInOnSiteRecord, Close::LostInScan})
            out.push_back({page, how});
    for (const Close how : {Close::Disconnect, Close::Lost}) {
        out.push_back({0, how, Choice::EngineerView});
        out.push_back({0, how, Choice::PerPhaseMode});
        out.push_back({1, how, Choice::StandardMode});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(EachPage, ClosedConnectionLooks, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row> &info) { return rowName(info.param); });

} // namespace
} // namespace hvn
