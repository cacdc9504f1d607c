// Every file writer against a FIFO put where it writes: the refusal comes at once, nothing waits for a
// reader, and the FIFO is neither written nor renamed over. (A FIFO at a temporary name is no file of the
// user's: the writer replaces it, see WholeFileSaves.)
#include "layout/page_window.h"
#include "link/command_codes.h"
#include "logging/data_log.h"
#include "logging/logging_parts.h"
#include "tests/logging/logging_fixture.h"
#include "tests/support/fifo_guard.h"

#include <QTabWidget>
#include <QTimer>

namespace hvn::test {
namespace {

namespace C = PendingCommandCode;

// The quarter-export line with a one-register list for the dump.
class FifoOutputs : public VirtualLine {
protected:
    void SetUp() override {
        VirtualLine::SetUp();
        Chain.setHolding(1, 33577, 50);
        writeBytes(file("profile/ConfigModel.csv"), "Grid,33577,V\r\n");
        QDir().mkpath(file("ConfigLog"));
        QDir().mkpath(file("DataLog"));
    }

    QString file(const QString &relative) const { return Program.filePath(relative); }
    QStringList messagesOf(int code) {
        run(code);
        return Dialogs.Messages;
    }
    // Starts the data log in design mode (no connection needed) and gives its file.
    QString startDataLog() {
        Log = Form->findChild<LoggingTools *>(QStringLiteral("LoggingTools"))->dataLog();
        Form->DesignModeActive = 1;
        Log->Image_DataLogClick();
        Form->Timer_Record->stop();
        Form->Timer_Datalog->stop();
        Form->PageControl->setTabVisible(Form->PageControl->indexOf(Form->TabSheet1), true);
        QFile::remove(Log->Path);
        return Log->Path;
    }

    DataLog *Log = nullptr;
};

TEST_F(FifoOutputs, EachWriterRefusesAFifoAtOnceAndLeavesItAlone) {
    const QString dump = file("ConfigLog/Config_ID1.csv");
    const QString quarter = file("DataLog/Quarter Log ID1_0307.csv");
    const QString onSite = file("ConfigLog/OnSiteRepair.csv");
    const auto refused = [](const QString &path) {
        return "Unable to write to " + path + ": not a regular file";
    };
    struct Case {
        const char *What;
        std::function<QString()> Place; // where the FIFO goes
        std::function<QStringList()> Write;
        std::function<QStringList(const QString &fifo)> Expected;
        bool SendsNothing;
    } cases[] = {
        {"the dump", [&] { return dump; }, [&] { return messagesOf(C::SaveGridSettings); },
         [&](const QString &fifo) {
             return QStringList{"Error - ID 1: " + refused(fifo), "Not saved: ID 1"};
         },
         true},
        {"the quarter export", [&] { return quarter; }, [&] { return messagesOf(C::ExportQuarterLog); },
         [&](const QString &fifo) { return QStringList{refused(fifo)}; }, true},
        {"the on-site record", [&] { return onSite; }, [&] { return messagesOf(C::WriteOnSiteRepair); },
         [&](const QString &fifo) { return QStringList{refused(fifo)}; }, false},
        {"the data log", [&] { return startDataLog(); },
         [&] {
             Log->Timer_RecordTimer();
             return QStringList{Form->statusText(9)};
         },
         [&](const QString &fifo) { return QStringList{"0 rows, 1 lost - " + refused(fifo)}; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        const QString path = c.Place();
        Dialogs.Messages.clear();
        Link.Serial->Writes.clear();
        FifoGuard fifo(path);
        ASSERT_TRUE(fifo.made());
        EXPECT_EQ(c.Write().join(u'\n').toStdString(), c.Expected(path).join(u'\n').toStdString());
        EXPECT_FALSE(fifo.fired()) << "the writer waited for a reader";
        EXPECT_TRUE(fifo.isFifo());
        if (c.SendsNothing) {
            EXPECT_TRUE(Link.Serial->Writes.empty());
        }
    }
}

} // namespace
} // namespace hvn::test
