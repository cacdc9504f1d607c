#pragma once
// The first-family control page built into plain group panels on a plain widget, one simulated device on
// the line (virtual clock), the options the page reads held by the fixture's device state.
#include "link/modbus.h"
#include "pages/family1/control_layouts.h"
#include "pages/family1/control_page.h"
#include "panels/group_panel.h"
#include "panels/panel_catalog.h"
#include "panels/reactive_sign.h"
#include "panels/value_label.h"
#include "tests/support/sim_line_fixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace hvn {

class ControlPageTest : public test::SimLineFixture {
public:
    void SetUp() override {
        chain.addDevice(sim::SimDevice(1, 3));
        openLine();
        for (const PanelLayout &l : ControlPageLayouts()) {
            const PanelInfo *info = FindPanelInfo(l.Panel.toLatin1().constData());
            new GroupPanel(l.Panel, l.Panel, info ? info->Tag : 200, info ? info->Width : 250, &root);
        }
        PageEnv env = pageEnv();
        env.BroadcastChosen = [] { return false; };
        env.WriteAccess = [] { return true; };
        page = std::make_unique<ControlPage>(env);
    }

    int poll(PollSlot slot) { return page->item(slot)(bus, 0, 0); }
    QString text(const QString &name) const {
        const auto *l = root.findChild<QLabel *>(name);
        return l ? l->text() : QStringLiteral("<no label %1>").arg(name);
    }
    ValueColour colour(const QString &name) const { return GetValueColour(root.findChild<QLabel *>(name)); }
    bool checked(const QString &radio) const {
        const auto *b = root.findChild<QAbstractButton *>(radio);
        return b && b->isChecked();
    }
    QWidget *widget(const QString &name) const { return root.findChild<QWidget *>(name); }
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
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(w, &press);
        }
    }

    // Request frames sent since the last call, as (function, register from 1, count or value).
    struct Frame {
        int Function, Register, Value;
        bool operator==(const Frame &o) const {
            return Function == o.Function && Register == o.Register && Value == o.Value;
        }
    };
    std::vector<Frame> sent() {
        std::vector<Frame> out;
        const auto &writes = link.Serial->Writes;
        for (std::size_t i = Seen; i < writes.size(); ++i) {
            const auto f = reinterpret_cast<const std::uint8_t *>(writes[i].bytes.constData());
            if (writes[i].bytes.size() < 6)
                continue;
            out.push_back({f[1], ((f[2] << 8) | f[3]) + 1, (f[4] << 8) | f[5]});
        }
        Seen = writes.size();
        return out;
    }

    std::size_t Seen = 0;
    std::unique_ptr<ControlPage> page;
};

inline std::ostream &operator<<(std::ostream &o, const ControlPageTest::Frame &f) {
    return o << "(fn " << f.Function << ", " << f.Register << ", " << f.Value << ")";
}

} // namespace hvn
