// The quarter-hour export (808) and the on-site record (440) through the queued command, against
// simulated devices on virtual time.
#include "link/command_codes.h"
#include "logging/quarter_log.h"
#include "mainwindow/form_wait.h"
#include "platform/file_io.h"
#include "tests/logging/logging_fixture.h"
#include "tests/support/filling_disk.h"

#include <QLabel>

namespace hvn::test {
namespace {

namespace C = PendingCommandCode;

QStringList lines(const QByteArray &bytes) {
    QStringList out = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    out.removeLast();
    return out;
}

// Each of the 32 days takes one line for its date, 96 quarter rows and a blank line, so the file
// has 32 × 98 = 3136 lines, and 96 serial writes work out to three transactions per day.
TEST_F(VirtualLine, QuarterExportReads32DaysIn96Transactions) {
    QStringList waitTexts;
    // The fixture's own answering handler is kept so the wrapper can still reply to every request
    // after it samples the wait label.
    const auto answer = Link.Serial->OnWrite;
    Link.Serial->OnWrite = [&](ScriptedSerial &port, const QByteArray &bytes) {
        const QString text = Form->Form_wait->Label_WaitText->text();
        // The label text is recorded only when it changes, so 32 entries mean the text changed
        // once per day, from "day 1 of 32" to "day 32 of 32".
        if (waitTexts.isEmpty() || waitTexts.last() != text)
            waitTexts << text;
        answer(port, bytes);
    };
    run(C::ExportQuarterLog);
    EXPECT_EQ(Dialogs.Messages, QStringList{"Done - " + quarterFile("0307")});
    ASSERT_EQ(waitTexts.size(), 32);
    EXPECT_EQ(waitTexts.first(), "day 1 of 32");
    EXPECT_EQ(waitTexts.last(), "day 32 of 32");
    EXPECT_TRUE(Form->Form_wait->Label_WaitText->isHidden());
    EXPECT_EQ(Link.Serial->Writes.size(), 96u);
    const QStringList l = lines(readBytes(quarterFile("0307")));
    ASSERT_EQ(l.size(), 3136);
    EXPECT_EQ(l[0], "2024/3/7");
    EXPECT_EQ(l[1], "Quarter0," + QString::number(sim::quarterLogValue(1, 0, 0)));
    EXPECT_EQ(l[96], "Quarter95," + QString::number(sim::quarterLogValue(1, 0, 95)));
    EXPECT_EQ(l[97], "");
    EXPECT_EQ(l[98 * 31], "2024/2/5");
    EXPECT_EQ(l[98 * 31 + 50], "Quarter49," + QString::number(sim::quarterLogValue(1, 31, 49)));
    // A successful export leaves no ".part" file next to the finished one.
    EXPECT_FALSE(QFile::exists(quarterFile("0307") + ".part"));
}

// The file name and first date follow the wall-clock date. One second before March7Utc gives 0306
// and 2024/3/6, with 2024/2/4 as the day 31 back. Both March7Utc and its last second, 86399
// seconds later, give 0307.
TEST_F(VirtualLine, QuarterExportNamesTheUtcDateAroundMidnight) {
    const struct {
        std::time_t At;
        const char *Name;
        const char *First;
        const char *Last;
    } cases[] = {{March7Utc - 1, "0306", "2024/3/6", "2024/2/4"},
                 {March7Utc, "0307", "2024/3/7", "2024/2/5"},
                 {March7Utc + 86399, "0307", "2024/3/7", "2024/2/5"}};
    for (const auto &c : cases) {
        // The wall time is set before each run, so every case exports on its own date.
        Clock.setWallTime(c.At);
        run(C::ExportQuarterLog);
        const QStringList l = lines(readBytes(quarterFile(c.Name)));
        ASSERT_EQ(l.size(), 3136) << c.Name;
        EXPECT_EQ(l[0], c.First);
        EXPECT_EQ(l[98 * 31], c.Last);
    }
}

TEST_F(VirtualLine, DayWhoseSelectorIsNeverTakenGivesErrorRowsAndIsCounted) {
    // Days 0 and 3: the selector write is refused five times; day 5: the read gets no reply five times.
    Chain.addFault({sim::FaultKind::RefusedWrite, 1, 5, 4, 0, 808, 6});
    // The handler takes the day from byte 5 of each 8-byte function-6 request. It adds a new fault
    // only when none is pending, so day 3's selector is refused again and day 5's function-4 read
    // gets no reply, on top of the fault already set for day 0.
    int day = 0;
    Link.Serial->OnWrite = [this, answer = Link.Serial->OnWrite, &day](ScriptedSerial &port,
                                                                       const QByteArray &b) {
        if (b.size() == 8 && b[1] == 6)
            day = static_cast<std::uint8_t>(b[5]);
        if (b.size() == 8 && b[1] == 6 && day == 3 && Chain.faults().empty())
            Chain.addFault({sim::FaultKind::RefusedWrite, 1, 5, 4, 0, 808, 6});
        if (b.size() == 8 && b[1] == 4 && day == 5 && Chain.faults().empty())
            Chain.addFault({sim::FaultKind::NoReply, 1, 5, 0, 0, 2160, 4});
        answer(port, b);
    };
    run(C::ExportQuarterLog);

    // Days 0, 3 and 5 fail, so 3 of 32 are counted. The file is still written whole, with "Error"
    // in every quarter row of those days, while day 4 between them holds real values.
    EXPECT_EQ(Dialogs.Messages, QStringList{"Done, days with Error: 3 of 32 - " + quarterFile("0307")});
    const QStringList l = lines(readBytes(quarterFile("0307")));
    ASSERT_EQ(l.size(), 3136);
    for (int k : {0, 3, 5}) {
        EXPECT_EQ(l[98 * k + 1], "Quarter0,Error") << k;
        EXPECT_EQ(l[98 * k + 96], "Quarter95,Error") << k;
    }
    EXPECT_EQ(l[98 * 4 + 1], "Quarter0," + QString::number(sim::quarterLogValue(1, 4, 0)));
}

// A device that stops giving its days: an export that read none keeps what an earlier one wrote and says
// why; one that read a day writes it with the others' "Error" rows.
TEST_F(VirtualLine, ExportThatReadNoDayKeepsTheEarlierFileAndSaysWhy) {
    // An empty Message marks the one case where a day is read and the file is written. Every other
    // case expects a message that starts with Message.
    const struct {
        const char *Name;
        bool Earlier;
        sim::Fault Refusal;
        const char *Message; // begins the message; empty: the export is written
    } cases[] = {
        {"window refused, earlier export",
         true,
         {sim::FaultKind::ExceptionReply, 1, -1, 2, 0, 2170, 4},
         "Nothing exported - no day of 32 was read: register 2160 refused with exception 2 (the earlier "
         "export is kept: "},
        {"window refused, no earlier export",
         false,
         {sim::FaultKind::ExceptionReply, 1, -1, 2, 0, 2170, 4},
         "Nothing exported - no day of 32 was read: register 2160 refused with exception 2"},
        {"selector silent, earlier export",
         true,
         {sim::FaultKind::NoReply, 1, -1, 0, 0, 808, 6},
         "Nothing exported - no day of 32 was read: no usable reply to register 808 (the earlier export is "
         "kept: "},
        {"the last day read", true, {sim::FaultKind::ExceptionReply, 1, 31 * 2, 2, 0, 2170, 4}, ""},
    };
    run(C::ExportQuarterLog);
    const QByteArray first = readBytes(quarterFile("0307"));
    ASSERT_EQ(lines(first).size(), 3136);
    // Faults are cleared and the earlier file is put back or removed before each case, so a case
    // does not depend on the one before it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Chain.clearFaults();
        if (c.Earlier)
            writeBytes(quarterFile("0307"), first);
        else
            ASSERT_TRUE(QFile::remove(quarterFile("0307")));
        Chain.addFault(c.Refusal);
        Dialogs.Messages.clear();
        run(C::ExportQuarterLog);
        ASSERT_EQ(Dialogs.Messages.size(), 1);
        const QString &message = Dialogs.Messages.first();
        EXPECT_FALSE(QFile::exists(quarterFile("0307") + ".part"));
        // Only the last day is read here, so 31 of 32 days are counted as errors, day 30 holds
        // Error rows and day 31 holds real values.
        if (*c.Message == 0) {
            EXPECT_EQ(message, "Done, days with Error: 31 of 32 - " + quarterFile("0307"));
            const QStringList l = lines(readBytes(quarterFile("0307")));
            ASSERT_EQ(l.size(), 3136);
            EXPECT_EQ(l[98 * 30 + 1], "Quarter0,Error");
            EXPECT_EQ(l[98 * 31 + 1], "Quarter0," + QString::number(sim::quarterLogValue(1, 31, 0)));
            continue;
        }
        EXPECT_TRUE(message.startsWith(QLatin1String(c.Message))) << message.toStdString();
        // With an earlier export, the message ends by naming the kept file in parentheses and the
        // file's bytes stay unchanged. With none, the message is exactly the cause and no file is
        // created.
        if (c.Earlier) {
            EXPECT_TRUE(message.endsWith(quarterFile("0307") + ")")) << message.toStdString();
            EXPECT_EQ(readBytes(quarterFile("0307")), first);
        } else {
            EXPECT_EQ(message, QLatin1String(c.Message));
            EXPECT_FALSE(QFile::exists(quarterFile("0307")));
        }
    }
}

TEST_F(VirtualLine, DropMidExportLeavesTheEarlierExportWhole) {
    run(C::ExportQuarterLog);
    const QByteArray earlier = readBytes(quarterFile("0307"));
    ASSERT_EQ(lines(earlier).size(), 3136);
    Chain.setInput(1, 2160, 1); // no effect: the window shows the chosen page
    Dialogs.Messages.clear();
    // Writes is reset before DropAfter is set, so the drop after 21 writes is counted within this
    // second export alone.
    Writes = 0;
    DropAfter = 21;
    run(C::ExportQuarterLog);
    EXPECT_EQ(Dialogs.Messages, QStringList{"COMM Error"});
    // After the line drops mid-export, the earlier file stays byte for byte the same and no
    // ".part" file remains.
    EXPECT_EQ(readBytes(quarterFile("0307")), earlier);
    EXPECT_FALSE(QFile::exists(quarterFile("0307") + ".part"));
}

TEST_F(VirtualLine, QuarterFileThatCannotBeWrittenIsReportedBeforeAnyTransaction) {
    // A directory at the file's path makes opening it fail with EISDIR. Because no serial write is
    // recorded, the file is known to be checked before any transaction.
    ASSERT_TRUE(QDir().mkpath(quarterFile("0307")));
    run(C::ExportQuarterLog);
    EXPECT_EQ(Dialogs.Messages,
              QStringList{"Unable to write to " + quarterFile("0307") + ": " + SystemReason(EISDIR)});
    EXPECT_TRUE(Link.Serial->Writes.empty());
}

TEST_F(VirtualLine, QuarterExportWithoutAModeSendsNothing) {
    // Index -1 leaves no mode selected, and the export stops with a prompt before it sends
    // anything.
    Form->Combo_SelectMode->setCurrentIndex(-1);
    run(C::ExportQuarterLog);
    EXPECT_EQ(Dialogs.Messages, QStringList{"Please Select Mode of Monitor"});
    EXPECT_TRUE(Link.Serial->Writes.empty());
}

class OnSiteRecord : public VirtualLine {
protected:
    // Registers 1168 to 1170 hold 2023, 5 and 17, which the record shows as "2023/5/17" in field
    // 10. PhaseCount 3 gives "3P".
    void SetUp() override {
        VirtualLine::SetUp();
        for (int k = 0; k < 3; ++k)
            Chain.setInput(1, 1168 + k,
                           std::array<std::uint16_t, 3>{2023, 5, 17}[static_cast<std::size_t>(k)]);
        Form->PhaseCount = 3;
        label("Label_KavelSN", "SN,0042");
        label("Label_DSP_Rev", "1.02");
        label("Label_Event1", "Grid over voltage");
        label("Label_TotalWh", "1234 KWh");
    }
    void label(const char *name, const QString &text) {
        // The label is found by object name or created as a child of the form, so the record reads
        // the same text either way.
        auto *l = Form->findChild<QLabel *>(QLatin1String(name));
        if (!l) {
            l = new QLabel(Form.get());
            l->setObjectName(QLatin1String(name));
        }
        l->setText(text);
    }
    QString file() const { return Program.filePath(QStringLiteral("ConfigLog/OnSiteRepair.csv")); }
};

// A new file gets a header with 23 commas, then one row. The serial number "SN,0042" is quoted,
// but the test splits on every comma, so the quoted value spans fields 2 and 3 and "Total Runtime"
// moves from 21 to 22. A second record appends one identical row with no new header.
TEST_F(OnSiteRecord, NewFileGetsHeaderAndRowThenOneRowPerRecord) {
    run(C::WriteOnSiteRepair);
    EXPECT_EQ(Dialogs.Messages, QStringList{"Done"});
    QStringList l = lines(readBytes(file()));
    ASSERT_EQ(l.size(), 2);
    EXPECT_TRUE(l[0].startsWith("Kavel P/N,1P/3P,S/N,Fault description 1,"));
    EXPECT_TRUE(l[0].endsWith(",Total Runtime,"));
    EXPECT_EQ(l[0].count(u','), 23);
    const QStringList row = l[1].split(u',');
    // With no part number shown, field 0 is a single space.
    EXPECT_EQ(row.value(0), " ");
    EXPECT_EQ(row.value(1), "3P");
    EXPECT_EQ(row.value(2), "\"SN");
    EXPECT_EQ(row.value(3), "0042\"");
    EXPECT_EQ(row.value(5), "Grid over voltage");
    EXPECT_EQ(row.value(10), "2023/5/17");
    EXPECT_EQ(row.value(22), "1234 KWh"); // one more field: the serial number is quoted

    run(C::WriteOnSiteRepair);
    l = lines(readBytes(file()));
    EXPECT_EQ(l.size(), 3);
    EXPECT_EQ(l[2], l[1]);
}

TEST_F(OnSiteRecord, TransportFailureOrUnwritableFileIsReportedNeverDone) {
    run(C::WriteOnSiteRepair);
    const QByteArray before = readBytes(file());
    Dialogs.Messages.clear();
    // When the transport fails, the report is "COMM Error" and the file's bytes stay unchanged.
    Link.Serial->FailWrite = true;
    run(C::WriteOnSiteRepair);
    EXPECT_EQ(Dialogs.Messages, QStringList{"COMM Error"});
    EXPECT_EQ(readBytes(file()), before);

    Link.Serial->FailWrite = false;
    Dialogs.Messages.clear();
    ASSERT_TRUE(QFile::remove(file()));
    ASSERT_TRUE(QDir().mkpath(file()));
    run(C::WriteOnSiteRepair);
    EXPECT_EQ(Dialogs.Messages, QStringList{"Unable to write to " + file() + ": " + SystemReason(EISDIR)});
    // After a write error the pending command is back to 0, so the failed record does not stay
    // queued.
    EXPECT_EQ(Form->Bus.PendingCommand.Command, 0);
}

TEST_F(OnSiteRecord, RecordOnAFullDiskLeavesWholeRowsOnlyAndTheNextOneFollowsThem) {
    // Each disk kind that cannot be set up here is skipped rather than failed.
    for (FillingDisk::Kind kind : {FillingDisk::Kind::Tmpfs, FillingDisk::Kind::WriteSeam}) {
        FillingDisk disk(kind, Program.filePath(QStringLiteral("ConfigLog")));
        if (!disk.usable())
            continue;
        SCOPED_TRACE(disk.name());
        // The result is ignored because no file may exist yet for the first disk kind.
        QFile::remove(file());
        Dialogs.Messages.clear();
        run(C::WriteOnSiteRepair);
        const QStringList first = lines(readBytes(file()));
        ASSERT_EQ(first.size(), 2);
        // Room for half a row on the seam; on the tmpfs the rest of the file's last page.
        disk.fill(first[1].size() / 2);
        // Records are written until one does not report "Done". The limit of 100 stops the loop if
        // the disk never fills.
        for (int k = 0; k < 100 && Dialogs.Messages.last() == "Done"; ++k)
            run(C::WriteOnSiteRepair);
        EXPECT_EQ(Dialogs.Messages.last(), "Unable to write to " + file() + ": " + SystemReason(ENOSPC));
        const QByteArray full = readBytes(file());
        // Even on a full disk the file ends on a line break, and every line after the header
        // equals the first row, so no partial row is left.
        ASSERT_TRUE(full.endsWith("\r\n"));
        for (const QString &line : lines(full).mid(1))
            EXPECT_EQ(line, first[1]);

        disk.free();
        run(C::WriteOnSiteRepair);
        EXPECT_EQ(Dialogs.Messages.last(), "Done");
        // Once space is freed, the next record appends exactly one row after the bytes already
        // there.
        EXPECT_EQ(readBytes(file()), full + first[1].toUtf8() + "\r\n");
    }
}

} // namespace
} // namespace hvn::test
