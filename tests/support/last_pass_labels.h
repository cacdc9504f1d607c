#pragma once
// The value labels as the last pass of a test left them. The end of the poll loop marks every value
// stale, so checks of what a pass filled look at the labels as they stood before it: taken when the test
// ends the loop, put back once it has ended.
#include "panels/value_label.h"

#include <QLabel>
#include <QPointer>
#include <vector>

namespace hvn::test {

class LastPassLabels {
public:
    void take(QWidget *root) {
        Kept.clear();
        for (QLabel *l : root->findChildren<QLabel *>())
            if (GetValueColour(l) != ValueColour::None)
                Kept.push_back({l, l->text(), GetValueColour(l)});
    }
    void putBack() {
        for (const Label &k : Kept)
            if (k.L) {
                k.L->setText(k.Text);
                SetValueColour(k.L, k.Colour);
            }
        Kept.clear();
    }

private:
    struct Label {
        QPointer<QLabel> L;
        QString Text;
        ValueColour Colour;
    };
    std::vector<Label> Kept;
};

} // namespace hvn::test
