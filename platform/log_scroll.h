#pragma once
// Log boxes show their newest line: a box asked to scroll does so when window events next run, so a burst
// of lines costs one scroll.
class QTextEdit;

namespace hvn {

void ScrollToBottomSoon(QTextEdit *box);

} // namespace hvn
