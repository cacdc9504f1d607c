#pragma once
// The ways a line or the Wi-Fi module may pass a reply on in pieces: cut in two after every byte, after one
// and after two bytes with the rest in one, and one byte at a time.
#include <QByteArray>
#include <vector>

namespace hvn::test {

// The pieces of reply: the leading sizes in order, then the rest (a size that would reach the end is
// left out).
inline std::vector<QByteArray> CutReply(const QByteArray &reply, const std::vector<int> &leading) {
    std::vector<QByteArray> pieces;
    int at = 0;
    for (int size : leading) {
        if (at + size >= reply.size())
            break;
        pieces.push_back(reply.mid(at, size));
        at += size;
    }
    pieces.push_back(reply.mid(at));
    return pieces;
}

// Leading sizes for CutReply covering every cut of a reply of n bytes.
inline std::vector<std::vector<int>> EveryCut(int n) {
    std::vector<std::vector<int>> cuts;
    for (int k = 1; k < n; ++k)
        cuts.push_back({k});
    cuts.push_back({1, 1});
    cuts.push_back({2, 1});
    cuts.push_back(std::vector<int>(static_cast<std::size_t>(n > 0 ? n - 1 : 0), 1));
    return cuts;
}

} // namespace hvn::test
