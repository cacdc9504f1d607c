// The chain description file: devices, register values, ranges, pages, legacy readings, maps and errors.
#include "sim/chain_file.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

using namespace hvn::sim;

// Checks parseChain, which turns a chain description text into SimDevice records and, when a
// pointer is given, LineSettings from its [Line] section, reading Map files against the directory
// passed beside the text. The first test parses a two-device text and compares every field it
// sets, including defaults for keys left out. The second feeds broken texts and checks that the
// error starts with the line number and reason. The third checks that a CommandRegister key makes
// a holding register clear one bit per release word. Each parse starts from an empty device
// vector.
TEST(ChainFile, ReadsDevicesAndTheirValues) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // The map file sits in the temporary directory that is passed to parseChain as the base
        // directory, so Map=identity.map resolves against it; map files take the same register
        // keys and '#' comments.
        std::ofstream map(dir.filePath("identity.map").toStdString());
        map << "# identity block\nIR.40963=0x0102\nIR.40964-40965=1,2\n";
    }
    // The first section ends its lines with CRLF and the second with LF, and the second is written
    // [device2] with id=4, so both line ends and lower-case names are accepted. A single value
    // after a range, as in IR.1000-1003=7, fills every register of it, while a list fills
    // consecutive registers from the first.
    const std::string text = "; two devices\r\n"
                             "[Device1]\r\n"
                             "Id=3\r\n"
                             "BaudCode=2\r\n"
                             "DeviceType=0x00010203\r\n"
                             "Serial=HV00112233445566\r\n"
                             "HR.800=5\r\n"
                             "HR.1060=9\r\n" // behind selector 800 only as an input register
                             "IR.40995=0x1234\r\n"
                             "IR.1000-1003=7\r\n"
                             "HR.200=1,2,-1\r\n"
                             "Coil.24649=1\r\n"
                             "Coil.24650-24651=0,1\r\n"
                             "BitCommand=52672, 33648\r\n"
                             "Map=identity.map\r\n"
                             "Rssi=-71\r\n"
                             "Snr=-3\r\n"
                             "[device2]\n"
                             "id=4\n"
                             "Clock=0\n"
                             "Page.900.Window=3000\n"
                             "Page.900.Size=4\n"
                             "Page.900.Echo=1\n"
                             "Page.900.2=11,12\n"
                             "Legacy.0.1=\"SN-0001\"\n"
                             "Legacy.16.2=0,1,0x2C\n"
                             "[Line]\n"
                             "WireTime=1\n"
                             "TurnaroundMs=8\n";
    std::vector<SimDevice> devices;
    std::string error;
    LineSettings line;
    // The second argument is the base directory for Map files; the LineSettings pointer receives
    // the [Line] section.
    ASSERT_TRUE(parseChain(text, dir.path().toStdString(), devices, error, &line)) << error;
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_TRUE(line.WireTime);
    EXPECT_EQ(line.TurnaroundMs, 8);

    const SimDevice &a = devices[0];
    EXPECT_EQ(a.Id, 3);
    EXPECT_EQ(a.BaudCode, 2);
    EXPECT_EQ(a.DeviceType, 0x00010203u);
    EXPECT_EQ(a.Serial, "HV00112233445566");
    EXPECT_EQ(a.Rssi, -71);
    EXPECT_EQ(a.Snr, -3);
    EXPECT_EQ(a.Holding.at(800), 5);
    // HR.1060 is kept although 1060 lies in selector 800's window, since that window covers input
    // registers only; IR.1060 is refused in the next test.
    EXPECT_EQ(a.Holding.at(1060), 9);
    EXPECT_EQ(a.Input.at(40995), 0x1234);
    for (std::uint16_t r = 1000; r <= 1003; ++r) {
        EXPECT_EQ(a.Input.at(r), 7);
    }
    // The range ends at 1003, so 1004 stays unset.
    EXPECT_EQ(a.Input.count(1004), 0u);
    EXPECT_EQ(a.Holding.at(200), 1);
    EXPECT_EQ(a.Holding.at(201), 2);
    // A negative value is stored as its 16-bit two's complement: -1 gives 0xFFFF.
    EXPECT_EQ(a.Holding.at(202), 0xFFFF);
    EXPECT_TRUE(a.Coils.at(24649));
    EXPECT_FALSE(a.Coils.at(24650));
    EXPECT_TRUE(a.Coils.at(24651));
    EXPECT_EQ(a.BitCommands, (std::set<std::uint16_t>{52672, 33648}));
    // These two come from the map file, whose range IR.40964-40965=1,2 puts 2 at 40965.
    EXPECT_EQ(a.Input.at(40963), 0x0102);
    EXPECT_EQ(a.Input.at(40965), 2);
    // Device1 has no Clock key and keeps a clock, while Clock=0 removes device2's.
    EXPECT_TRUE(a.HasClock);
    EXPECT_EQ(a.Selectors.count(800), 1u) << "standard selectors stay";

    const SimDevice &b = devices[1];
    EXPECT_EQ(b.Id, 4);
    // device2 gives no BaudCode and gets 3.
    EXPECT_EQ(b.BaudCode, 3);
    EXPECT_FALSE(b.HasClock);
    // No page has been chosen on selector 900, and the first word of its window reads 0.
    EXPECT_EQ(b.readInput(3000), 0);
    const PageSelector &s = b.Selectors.at(900);
    EXPECT_EQ(s.Window, 3000);
    EXPECT_TRUE(s.Echo);
    EXPECT_EQ(s.Pages.at(2), (std::vector<std::uint16_t>{11, 12}));
    const std::vector<std::uint8_t> sn = {'S', 'N', '-', '0', '0', '0', '1'};
    // The quoted value is stored as its characters without the quotes, one byte each.
    EXPECT_EQ(b.Legacy.at({0, 1}), sn);
    EXPECT_EQ(b.Legacy.at({16, 2}), (std::vector<std::uint8_t>{0, 1, 0x2C}));
}

TEST(ChainFile, BadLinesAreReportedWithTheirNumber) {
    struct Case {
        const char *text;
        const char *error;
    };
    const Case cases[] = {
        {"Id=1\n", "line 1:"},
        {"[Device1]\nId=0\n", "line 2: Id"},
        {"[Device1]\nBaudCode=4\n", "line 2: BaudCode"},
        {"[Device1]\nHR.800=65536\n", "line 2: bad value"},
        {"[Device1]\nHR.800=abc\n", "line 2: bad value"},
        {"[Device1]\nIR.10-12=1,2\n", "line 2: a range"},
        {"[Device1]\nIR.12-10=1\n", "line 2: bad register"},
        {"[Device1]\nCoil.5=2\n", "line 2: bad value"},
        {"[Device1]\nSerial=SHORT\n", "line 2: Serial"},
        {"[Device1]\nColour=blue\n", "line 2: unknown key"},
        {"[Inverters]\n", "line 1: unknown section"},
        {"[Device1]\n\nHR.1\n", "line 3: no '='"},
        {"[Device1]\nMap=missing.map\n", "line 2: cannot read"},
        {"[Device1]\nLegacy.300.1=1\n", "line 2: Legacy"},
        {"[Device1]\nCommandRegister=33648\n", "line 2: CommandRegister"},
        {"[Line]\nWireTime=2\n", "line 2: WireTime"},
        {"[Line]\nId=1\n", "line 2: unknown key"},
        // values that a selector's window would hide behind the chosen page
        {"[Device1]\nId=1\n\nIR.1060=5\n",
         "line 4: IR.1060 lies in the window 1056..1071 of page selector 800, which shows the chosen page "
         "there; give its words with Page.800.<page>"},
        {"[Device1]\nHR.2040-2050=1\n", "line 2: HR.2048 lies in the window 2048..2111 of page selector 809"},
        {"[Device1]\nIR.3001=1\nPage.900.Window=3000\nPage.900.Size=4\n",
         "line 2: IR.3001 lies in the window 3000..3003 of page selector 900"},
    };
    for (const Case &c : cases) {
        std::vector<SimDevice> devices;
        std::string error;
        // With /nonexistent as base directory, Map=missing.map cannot be read.
        EXPECT_FALSE(parseChain(c.text, "/nonexistent", devices, error)) << c.text;
        // rfind(prefix, 0) == 0 holds only when the error starts with the expected text, so
        // messages may go on after it.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
    }
}

// The lock register keeps the value the file gives it, wherever the key stands, and takes release words:
// each clears its own bit; any other word, a set word among them, changes nothing.
TEST(ChainFile, CommandRegisterKeyMakesTheLockRegisterTakeReleaseWords) {
    struct Case {
        std::uint16_t word, after;
    };
    // The register starts at 0x0019, bits 0, 3 and 4. Worked: 0x8008 clears bit 3 giving 0x0011,
    // 0x8010 clears bit 4 giving 0x0009, 1 clears bit 0 giving 0x0018; 0x0008 and 0x8001 leave
    // 0x0019.
    const Case cases[] = {
        {0x8008, 0x0011}, {0x8010, 0x0009}, {1, 0x0018}, {0x0008, 0x0019}, {0x8001, 0x0019}};
    // The second text names the register before its value and also as a BitCommand, under whose
    // rules 0x0008 would clear bit 3; the same results are expected, so CommandRegister prevails.
    for (const char *text : {"[Device1]\nHR.25411=0x0019\nCommandRegister=25411\n",
                             "[Device1]\nCommandRegister=25411\nBitCommand=25411\nHR.25411=0x0019\n"}) {
        for (const Case &c : cases) {
            std::vector<SimDevice> devices;
            std::string error;
            // Each case parses afresh, so every word meets the starting 0x0019.
            ASSERT_TRUE(parseChain(text, "/nonexistent", devices, error)) << error;
            // Every word is taken without an exception, including those that change nothing.
            EXPECT_EQ(devices[0].writeHolding(25411, c.word, 0), 0) << text;
            EXPECT_EQ(devices[0].readHolding(25411, 0), c.after) << text << " word " << c.word;
        }
    }
}
