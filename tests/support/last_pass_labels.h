#pragma once
// The value labels as the last pass of a test left them. The end of the poll loop marks every value
// stale, so checks of what a pass filled look at the labels as they stood before it: taken when the test
// ends the loop, put back once it has ended. A test that ends the loop by closing the line keeps the
// checks too, which the close forgets.
#include "panels/value_label.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <vector>

namespace hvn::test {

class LastPassLabels {
public:
    enum class What { Labels, LabelsAndChecks };
    void take(QWidget *root, What what = What::Labels) {
        Kept.clear();
        Checks.clear();
        for (QLabel *l : root->findChildren<QLabel *>())
            if (GetValueColour(l) != ValueColour::None)
                Kept.push_back({l, l->text(), GetValueColour(l)});
        if (what == What::Labels)
            return;
        for (QAbstractButton *b : root->findChildren<QAbstractButton *>())
            if (b->isCheckable())
                Checks.push_back({b, b->isChecked()});
    }
    void putBack() {
        for (const Label &k : Kept)
            if (k.L) {
                k.L->setText(k.Text);
                SetValueColour(k.L, k.Colour);
            }
        // The checked one of a radio group last: checking it unchecks the others.
        for (const bool checked : {false, true})
            for (const Check &c : Checks)
                if (c.B && c.Checked == checked) {
                    const QSignalBlocker quiet(c.B);
                    c.B->setChecked(checked);
                }
        Kept.clear();
        Checks.clear();
    }

private:
    struct Label {
        QPointer<QLabel> L;
        QString Text;
        ValueColour Colour;
    };
    struct Check {
        QPointer<QAbstractButton> B;
        bool Checked;
    };
    std::vector<Label> Kept;
    std::vector<Check> Checks;
};

} // namespace hvn::test
