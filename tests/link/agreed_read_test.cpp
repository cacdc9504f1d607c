// Two reads in a row agree only when each got a usable reply of its own: a read whose reply its
// confirmation dropped, or whose reply failed its checks, never counts, even with a matching word left in
// the buffer.
#include "link/agreed_read.h"
#include "link/function_codes.h"
#include "link/modbus.h"

#include <gtest/gtest.h>

#include <vector>

namespace hvn {
namespace {

// What the bus holds after one read of one register.
enum class Took { Word5, Word6, DroppedWithWord5, SpoiltWithWord5 };

TEST(AgreedRead, AReadWithTroubleOfItsOwnNeverCountsTowardAgreement) {
    const struct {
        const char *Name;
        std::vector<Took> Reads;
        Agreement Outcome;
        int Sent;
    } rows[] = {
        {"two usable reads of one word", {Took::Word5, Took::Word5}, Agreement::Agreed, 2},
        {"the second dropped by its confirmation, the word left",
         {Took::Word5, Took::DroppedWithWord5, Took::Word5, Took::Word5},
         Agreement::Agreed,
         4},
        {"the second spoilt, the word left",
         {Took::Word5, Took::SpoiltWithWord5, Took::Word5, Took::Word5},
         Agreement::Agreed,
         4},
        {"a read that disagrees is followed by another",
         {Took::Word5, Took::Word6, Took::Word6},
         Agreement::Agreed,
         3},
        {"troubled reads between equal words, to the end of the tries",
         {Took::Word5, Took::DroppedWithWord5, Took::Word5, Took::SpoiltWithWord5, Took::Word5,
          Took::DroppedWithWord5},
         Agreement::Disagreed,
         6},
        {"no usable reply",
         {Took::SpoiltWithWord5, Took::DroppedWithWord5, Took::SpoiltWithWord5},
         Agreement::Unusable,
         3},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        Modbus bus;
        std::size_t sent = 0;
        AgreedRead read{100, 1, ReadHoldingFn};
        read.Request = [&](std::uint16_t, std::uint16_t, std::uint8_t) {
            const Took took = sent < row.Reads.size() ? row.Reads[sent] : Took::SpoiltWithWord5;
            ++sent;
            bus.ResponseBuffer[0] = 1;
            bus.ResponseBuffer[1] = ReadHoldingFn;
            bus.ResponseBuffer[2] = 2;
            bus.ResponseBuffer[3] = 0;
            bus.ResponseBuffer[4] = took == Took::Word6 ? 6 : 5;
            bus.ResponseLength = 7;
            bus.ResponseValid = took == Took::SpoiltWithWord5 ? 0 : 1;
            bus.DroppedByConfirmation = took == Took::DroppedWithWord5;
            return 0;
        };
        EXPECT_EQ(ReadUntilAgreed(bus, read), row.Outcome);
        EXPECT_EQ(sent, static_cast<std::size_t>(row.Sent));
    }
}

} // namespace
} // namespace hvn
