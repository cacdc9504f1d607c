// The simulator keys of the service tools: generated energy histories per seed, the totals that the
// clone's holding registers set, and selectors a device refuses to switch.
#include "sim/chain_file.h"
#include "sim/service_registers.h"

#include <gtest/gtest.h>

namespace hvn {
namespace {

std::vector<sim::SimDevice> parse(const std::string &keys, std::string &error) {
    std::vector<sim::SimDevice> devices;
    sim::parseChain("[Device]\nId=3\n" + keys, HVN_SOURCE_DIR "/resources/sim", devices, error);
    return devices;
}

// With seed 7, the selector words written to 809 and 810 choose which day and month pages the
// input registers show. A day past 365 reads 0. The serial's first two characters appear in the
// first serial word. Writing 44226 sets both its own holding value and input 1078.
TEST(ServiceRegisters, EnergyHistoryFillsEveryPageAndTheTotalsFollowTheirHoldingRegisters) {
    std::string error;
    std::vector<sim::SimDevice> d = parse("Serial=HJ10K3P241200005\nEnergyHistory=7\n", error);
    ASSERT_EQ(d.size(), 1u) << error;
    sim::SimDevice &dev = d[0];
    ASSERT_EQ(dev.writeHolding(809, 352, 0), 0);
    EXPECT_EQ(dev.readInput(2048 + 27), sim::historyDayWord(7, 365, 1));
    EXPECT_EQ(dev.readInput(2048 + 28), 0); // past day 365
    ASSERT_EQ(dev.writeHolding(810, 96, 0), 0);
    EXPECT_EQ(dev.readInput(2112 + 47), sim::historyMonthWord(7, 119, 1));
    // Different seeds must give different histories.
    EXPECT_NE(sim::historyDayWord(7, 0, 0), sim::historyDayWord(8, 0, 0));
    EXPECT_EQ(dev.readHolding(24832, 0), ('H' << 8) | 'J');
    ASSERT_EQ(dev.writeHolding(44226, 0x1234, 0), 0);
    EXPECT_EQ(dev.readInput(1078), 0x1234);
    EXPECT_EQ(dev.readHolding(44226, 0), 0x1234);
}

// A selector listed in RefuseWrites answers 4 and keeps its page at 0, while a selector not
// listed, 809, still accepts writes.
TEST(ServiceRegisters, RefusedSelectorsAnswerDeviceFailureAndKeepTheirPage) {
    std::string error;
    std::vector<sim::SimDevice> d = parse("RefuseWrites=800,48928\n", error);
    ASSERT_EQ(d.size(), 1u) << error;
    EXPECT_EQ(d[0].writeHolding(800, 64, 0), 4);
    EXPECT_EQ(d[0].readHolding(800, 0), 0);
    EXPECT_EQ(d[0].writeHolding(809, 32, 0), 0);
}

TEST(ServiceRegisters, BadKeyValuesNameTheirLine) {
    for (const char *keys :
         {"EnergyHistory=0\n", "EnergyHistory=x\n", "RefuseWrites=800,abc\n", "RefuseWrites=0\n"}) {
        std::string error;
        EXPECT_TRUE(parse(keys, error).empty()) << keys;
        EXPECT_NE(error.find("line 3"), std::string::npos) << keys << error;
    }
}

} // namespace
} // namespace hvn
