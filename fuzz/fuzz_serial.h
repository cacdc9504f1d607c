#pragma once
// A serial line whose other end is the fuzz input: every frame written is answered by Answer(frame),
// served from then on as the bytes waiting.
#include "link/tcomm.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace hvn::fuzz {

class FuzzSerial : public SerialBackend {
public:
    std::function<std::vector<std::uint8_t>(const std::uint8_t *frame, int n)> Answer;

    bool open(const QString &) override { return Open = true; }
    void close() override { Open = false; }
    bool isOpen() const override { return Open; }
    bool configure(int) override { return true; }
    bool write(const std::uint8_t *frame, int n) override {
        if (Answer) {
            const std::vector<std::uint8_t> reply = Answer(frame, n);
            Waiting.insert(Waiting.end(), reply.begin(), reply.end());
        }
        return true;
    }
    int bytesWaiting() override { return static_cast<int>(Waiting.size()); }
    int read(std::uint8_t *out, int n) override {
        const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(n), Waiting.size());
        std::copy_n(Waiting.begin(), k, out);
        Waiting.erase(Waiting.begin(), Waiting.begin() + static_cast<std::ptrdiff_t>(k));
        return static_cast<int>(k);
    }
    void purgeInput() override { Waiting.clear(); }
    void purgeOutput() override {}

private:
    std::vector<std::uint8_t> Waiting;
    bool Open = false;
};

// Hands out the fuzz bytes piece by piece: a length byte, then up to that many bytes.
class Pieces {
public:
    Pieces(const std::uint8_t *data, std::size_t size) : Data(data), Size(size) {}
    bool empty() const { return At >= Size; }
    std::uint8_t byte() { return At < Size ? Data[At++] : 0; }
    std::vector<std::uint8_t> next() {
        const std::size_t n = std::min<std::size_t>(byte(), Size - std::min(At, Size));
        std::vector<std::uint8_t> piece(Data + At, Data + At + n);
        At += n;
        return piece;
    }

private:
    const std::uint8_t *Data;
    std::size_t Size;
    std::size_t At = 0;
};

} // namespace hvn::fuzz
