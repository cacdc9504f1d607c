#pragma once
// The Modbus function codes that callers of Modbus::Request name.
#include <cstdint>

namespace hvn {

constexpr std::uint8_t ReadHoldingFn = 3;
constexpr std::uint8_t ReadInputFn = 4;
constexpr std::uint8_t WriteCoilFn = 5;
constexpr std::uint8_t WriteRegisterFn = 6;

} // namespace hvn
