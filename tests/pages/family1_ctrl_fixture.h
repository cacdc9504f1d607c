#pragma once
// The first-family control page built into plain group panels on a plain widget, one simulated device on
// the line (virtual clock), the options the page reads held by the fixture's device state.
#include "link/modbus.h"
#include "pages/family1/control_layouts.h"
#include "pages/family1/control_page.h"
#include "panels/reactive_sign.h"
#include "tests/pages/family1_fixture.h"
#include "tests/support/user_click.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace hvn {

class ControlPageTest : public Family1PageTest {
public:
    void SetUp() override { page = std::make_unique<ControlPage>(openWithPanels(ControlPageLayouts())); }

    int poll(PollSlot slot) { return page->item(slot)(bus, 0, 0); }
    void options(int reactiveSign, int cosPhiSet) {
        device.MonitorOptions.ReactiveSign = reactiveSign;
        device.MonitorOptions.CosPhiSet = cosPhiSet;
    }
    // Scrolls a selector to "Ind" (0) or "Cap" (1).
    void select(const QString &list, int top) {
        auto *s = root.findChild<IndCapSelector *>(list);
        ASSERT_NE(s, nullptr) << list.toStdString();
        s->setTopIndex(top);
    }

    // What a user does to a control: types text and presses Enter, picks a combo item, presses a radio
    // button or clicks a button.
    void act(const QString &control, const QString &input = {}) {
        QWidget *w = widget(control);
        ASSERT_NE(w, nullptr) << control.toStdString();
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            edit->setText(input);
            QTest::keyClick(edit, Qt::Key_Return);
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            const int item = combo->findText(input);
            ASSERT_GE(item, 0) << control.toStdString() << " " << input.toStdString();
            combo->setCurrentIndex(item);
            emit combo->activated(item);
        } else if (auto *button = qobject_cast<QPushButton *>(w)) {
            button->click();
        } else {
            test::UserClick(w);
        }
    }

    std::unique_ptr<ControlPage> page;
};

} // namespace hvn
