/*
 * Copies one inverter's energy record over the link. Read pages through the day and month history
 * windows, reads the totals and serial words, and keeps them all in Image. Write sends the same
 * words back page by page, between begin and end words on the command register. Every request goes
 * through write or read, which turn the reply into Done, Failed or Transport and leave FailedStep
 * naming that request. finish ends each run: it puts both page selectors back to 0 and shows the
 * collected messages unless the link itself failed. The buttons only queue commands; Read and
 * Write are the runner's entries.
 */
#include "pages/family2/service_energy_clone.h"

#include "link/command_codes.h"
#include "link/device_words.h"
#include "link/modbus.h"
#include "panels/panel_poll.h"
#include "panels/panel_writers.h"
#include "panels/without_connection.h"
#include "platform/dialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace hvn {

namespace {

// Two words a day: 366 days make 732 words, and word index i belongs to day i / 2.
constexpr int DayWords = 732;
// Two words a month: 120 months make 240 words.
constexpr int MonthWords = 240;
// 32 days a page, so the day history takes 12 pages. The last page is chosen at day 352 (word 704)
// and reads a full 64 words, but only its first 28 are kept.
constexpr int DayPageWords = 64;
// 24 months a page: the 240 month words fill exactly 5 pages, chosen at months 0, 24, 48, 72 and
// 96.
constexpr int MonthPageWords = 48;
// The buttons follow the command slot, which other handlers and the runner change without a signal.
constexpr int WatchMs = 100;

template <std::size_t N> bool allZero(const std::array<std::uint16_t, N> &a) {
    return std::all_of(a.begin(), a.end(), [](std::uint16_t w) { return w == 0; });
}

} // namespace

// Finds the clone's controls by name below root, so the layout must have built them first; a
// missing control is simply left out. The timer runs for the object's life and re-evaluates the
// buttons every 100 ms.
EnergyClone::EnergyClone(QWidget *root, Modbus &bus, QObject *parent)
    : QObject(parent), Bus(bus), Watch(new QTimer(this)) {
    Progress = root->findChild<QLabel *>(QStringLiteral("Label_EnergyDsp"));
    ReadButton = root->findChild<QPushButton *>(QStringLiteral("Btn_ReadEnergy"));
    WriteButton = root->findChild<QPushButton *>(QStringLiteral("Btn_WriteEnergy"));
    if (ReadButton)
        connect(ReadButton, &QPushButton::clicked, this,
                [this] { queue(PendingCommandCode::EnergyCloneRead); });
    if (WriteButton)
        connect(WriteButton, &QPushButton::clicked, this,
                [this] { queue(PendingCommandCode::EnergyCloneWrite); });
    connect(Watch, &QTimer::timeout, this, &EnergyClone::refreshButtons);
    Watch->start(WatchMs);
    refreshButtons();
}

// Queues the read or write as the pending command, captioned after the clicked button, and only
// while the link is open. Refreshing at once disables both buttons, since cloneQueued now holds.
void EnergyClone::queue(int command) {
    if (!ConnectionOpenFor(Bus, nullptr))
        return;
    const QWidget *button = command == PendingCommandCode::EnergyCloneRead ? ReadButton : WriteButton;
    Bus.PostCommand(command, CommandCaption(button));
    refreshButtons();
}

// True only while the pending slot holds one of the two clone commands; any other queued command
// leaves the buttons enabled.
bool EnergyClone::cloneQueued() const {
    const int c = Bus.PendingCommand.Command;
    return c == PendingCommandCode::EnergyCloneRead || c == PendingCommandCode::EnergyCloneWrite;
}

void EnergyClone::refreshButtons() {
    const bool idle = !Running && !cloneQueued();
    if (ReadButton)
        ReadButton->setEnabled(idle);
    if (WriteButton)
        WriteButton->setEnabled(idle && Valid);
}

// Shows, for example, "Day: 17" while the words of day 17 are handled.
void EnergyClone::progress(const char *what, int index) {
    if (Progress)
        Progress->setText(QString::fromLatin1(what) + QStringLiteral(": ") + QString::number(index));
}

// Writes one holding register with function 6. A nonzero return from Request is a transport
// failure; otherwise the reply must echo both register and value. FailedStep is set before
// sending, so any failure reports a text such as "Write 809 := 32".
EnergyClone::Step EnergyClone::write(std::uint16_t reg, std::uint16_t value) {
    FailedStep = QStringLiteral("Write %1 := %2").arg(reg).arg(value);
    if (Bus.Request(reg, value, 6) != 0)
        return Step::Transport;
    return EchoOk(Bus, reg, value) ? Step::Done : Step::Failed;
}

EnergyClone::Step EnergyClone::read(std::uint16_t reg, std::uint16_t count, std::uint8_t function) {
    bool valid = false;
    if (ReadBlock(Bus, function, reg, count, valid) != 0)
        return Step::Transport;
    return valid ? Step::Done : Step::Failed;
}

// Each pass selects the page that starts at day i / 2, then reads 64 input registers from the
// window. Example: on the second pass, i = 64, it writes 32 to the day page register and stores
// words 64..127, which are days 32..63.
EnergyClone::Step EnergyClone::readDays() {
    for (int i = 0; i < DayWords;) {
        const Step selected = write(DayPageRegister, static_cast<std::uint16_t>(i / 2));
        if (selected != Step::Done)
            return selected;
        const Step s = read(DayWindow, DayPageWords, 4);
        if (s != Step::Done) {
            FailedStep = QStringLiteral("Read %1 (Day %2)").arg(DayWindow).arg(i / 2);
            return s;
        }
        // j runs through the page while i runs through the image; the i < DayWords bound stops the
        // last page at word 731.
        for (int j = 0; j < DayPageWords && i < DayWords; ++j, ++i) {
            Image.DayWords[static_cast<std::size_t>(i)] = Bus.Word(j);
            Bus.host().appendLogLine(QStringLiteral("Day%1: %2").arg(i / 2).arg(Bus.Word(j)));
            progress("Day", i / 2);
        }
    }
    return Step::Done;
}

// Totals come from input registers at TotalsInput (function 4) and the serial from holding
// registers (function 3). Each read's words are copied out before the next read overwrites the
// reply.
EnergyClone::Step EnergyClone::readTotalsAndSerial() {
    Step s = read(TotalsInput, 4, 4);
    if (s != Step::Done) {
        FailedStep = QStringLiteral("Read %1").arg(TotalsInput);
        return s;
    }
    for (int k = 0; k < 4; ++k)
        Image.TotalWords[static_cast<std::size_t>(k)] = Bus.Word(k);
    s = read(SerialRegister, 7, 3);
    if (s != Step::Done) {
        FailedStep = QStringLiteral("Read %1").arg(SerialRegister);
        return s;
    }
    for (int k = 0; k < 7; ++k)
        Image.SerialWords[static_cast<std::size_t>(k)] = Bus.Word(k);
    return Step::Done;
}

// Same paging as readDays, 48 words at a time from the month window.
EnergyClone::Step EnergyClone::readMonths() {
    for (int i = 0; i < MonthWords;) {
        const Step selected = write(MonthPageRegister, static_cast<std::uint16_t>(i / 2));
        if (selected != Step::Done)
            return selected;
        const Step s = read(MonthWindow, MonthPageWords, 4);
        if (s != Step::Done) {
            FailedStep = QStringLiteral("Read %1 (Month %2)").arg(MonthWindow).arg(i / 2);
            return s;
        }
        for (int j = 0; j < MonthPageWords && i < MonthWords; ++j, ++i) {
            Image.MonthWords[static_cast<std::size_t>(i)] = Bus.Word(j);
            progress("Month", i / 2);
            Bus.host().appendLogLine(QStringLiteral("Month%1: %2").arg(i / 2).arg(Bus.Word(j)));
        }
    }
    return Step::Done;
}

// Opens the day history on the command register, then selects each page and writes its words one
// register at a time at DayWindow + j. Every loop tests s, so the first failed write stops the
// run, and the end word goes out only after all 732 words were taken. Example: the page at a = 704
// selects day 352 and writes words 704..731 to registers 2048..2075.
EnergyClone::Step EnergyClone::writeDays() {
    Step s = write(CommandRegister, DayHistoryBeginWord);
    for (int a = 0; s == Step::Done && a < DayWords; a += DayPageWords) {
        s = write(DayPageRegister, static_cast<std::uint16_t>(a / 2));
        for (int j = 0; s == Step::Done && j < DayPageWords && a + j < DayWords; ++j) {
            s = write(static_cast<std::uint16_t>(DayWindow + j),
                      Image.DayWords[static_cast<std::size_t>(a + j)]);
            progress("Day", (a + j) / 2);
        }
    }
    return s == Step::Done ? write(CommandRegister, DayHistoryEndWord) : s;
}

// Totals are written to the holding registers at TotalsHolding, not to the input registers they
// were read from. The save word follows only after all 11 writes succeeded.
EnergyClone::Step EnergyClone::writeTotalsAndSerial() {
    Step s = Step::Done;
    for (int k = 0; s == Step::Done && k < 4; ++k)
        s = write(static_cast<std::uint16_t>(TotalsHolding + k),
                  Image.TotalWords[static_cast<std::size_t>(k)]);
    for (int k = 0; s == Step::Done && k < 7; ++k)
        s = write(static_cast<std::uint16_t>(SerialRegister + k),
                  Image.SerialWords[static_cast<std::size_t>(k)]);
    return s == Step::Done ? write(CommandRegister, SaveWord) : s;
}

// Same sequence as writeDays over the 5 month pages, using the month begin and end words.
EnergyClone::Step EnergyClone::writeMonths() {
    Step s = write(CommandRegister, MonthHistoryBeginWord);
    for (int a = 0; s == Step::Done && a < MonthWords; a += MonthPageWords) {
        s = write(MonthPageRegister, static_cast<std::uint16_t>(a / 2));
        for (int j = 0; s == Step::Done && j < MonthPageWords && a + j < MonthWords; ++j) {
            s = write(static_cast<std::uint16_t>(MonthWindow + j),
                      Image.MonthWords[static_cast<std::size_t>(a + j)]);
            progress("Month", (a + j) / 2);
        }
    }
    return s == Step::Done ? write(CommandRegister, MonthHistoryEndWord) : s;
}

// The daily and monthly energy panels read the history windows without choosing a page.
EnergyClone::Step EnergyClone::resetPages() {
    const Step s = write(DayPageRegister, 0);
    return s == Step::Done ? write(MonthPageRegister, 0) : s;
}

// The serial words are not checked: a record whose days, months and totals are all zero counts as
// empty, whatever its serial.
bool EnergyClone::imageEmpty() const {
    return allZero(Image.DayWords) && allZero(Image.MonthWords) && allZero(Image.TotalWords);
}

// reading selects the read or the write wording; both name the current slave ID and FailedStep.
QString EnergyClone::failure(bool reading) const {
    const QString id = QString::number(Bus.CurrentSlaveId);
    return reading
               ? QStringLiteral("Energy Clone Read Fail - ID %1: no usable reply to %2").arg(id, FailedStep)
               : QStringLiteral("Energy Clone Write Fail - ID %1: %2 was not taken; "
                                "the energy record of ID %1 is incomplete")
                     .arg(id, FailedStep);
}

// Messages are collected first and shown only after Running is cleared and the buttons are
// refreshed. A Transport result, from the run or from the page reset, skips all dialogs and
// returns 1. A Failed reset adds a second message naming the reset write.
int EnergyClone::finish(Step s, bool reading, const QString &before) {
    QStringList messages;
    if (!before.isEmpty())
        messages << before;
    if (s == Step::Failed)
        messages << failure(reading);
    // Failed or not, the history selectors go back to page 0: the energy panels would read a page left
    // chosen as today's.
    if (s != Step::Transport) {
        s = resetPages();
        if (s == Step::Failed)
            messages << failure(reading);
    }
    Running = false;
    refreshButtons();
    if (s == Step::Transport)
        return 1;
    for (const QString &m : messages)
        dialogs().message(m);
    return 0;
}

int EnergyClone::Read() {
    // Valid drops at the start. A read that fails or finds an empty record therefore leaves Write
    // disabled, even though Image may already hold part of the new words.
    Running = true;
    Valid = false;
    refreshButtons();
    Step s = readDays();
    if (s == Step::Done)
        s = readTotalsAndSerial();
    if (s == Step::Done)
        s = readMonths();
    // An all-zero record read without error is reported as empty and is not marked valid.
    if (s == Step::Done && imageEmpty())
        return finish(s, true,
                      QStringLiteral("Energy Clone Read Fail - ID %1: the energy record is empty")
                          .arg(Bus.CurrentSlaveId));
    Valid = s == Step::Done;
    return finish(s, true);
}

int EnergyClone::Write() {
    // Without a valid image the write is refused and returns 0, since no request was made.
    if (!Valid) {
        refreshButtons();
        dialogs().message(QStringLiteral("Energy Clone Write Fail: no energy record has been read"));
        return 0;
    }
    Running = true;
    refreshButtons();
    Step s = writeDays();
    if (s == Step::Done)
        s = writeTotalsAndSerial();
    if (s == Step::Done)
        s = writeMonths();
    // Valid stays set after a write, so the same image can be written to further devices.
    return finish(s, false);
}

} // namespace hvn
