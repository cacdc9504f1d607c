// The PV string panels: the string number and its drawing, the wiring switches and the display labels.
// Hand-written: the drawing and the row-by-row layout do not fit a panel description.
#include "layout/controls.h"
#include "link/convert.h"
#include "link/modbus.h"
#include "pages/family1/config_layouts.h"
#include "pages/family1/config_page.h"
#include "panels/panel_builders.h"
#include "panels/picture_button.h"
#include "panels/shown_from.h"
#include "panels/value_label.h"
#include "panels/without_connection.h"

#include <QComboBox>
#include <QPainter>
#include <QSignalBlocker>
#include <utility>

namespace hvn {

namespace {
const QString WiringPanel = QStringLiteral("Group_PVArrayWiring");
} // namespace

// The group count shown is the string count divided by the group word, with a zero word taken as
// 1. For example, 12 strings and a word of 3 show 4. The division uses whatever StringCount holds
// when this block arrives.
PanelDescription ConfigPage::stringNumDescription() {
    PanelDescription p = panel({QStringLiteral("Group_StringNumSet")}, QStringLiteral("Conn T..."));
    RegisterBlock count = block(4, 40986, 1);
    count.OnValid = [this](const BlockWords &w) { Env.Device->StringCount = w.word(0); };
    p.Blocks.push_back(count);
    RegisterBlock perGroup = block(3, 822, 1);
    perGroup.OnValid = [this](const BlockWords &w) {
        const int d = w.word(0) == 0 ? 1 : w.word(0);
        StringNumSetValue = Env.Device->StringCount / d;
        SetReadText(find(QStringLiteral("Label_StringNumSet")), QString::number(StringNumSetValue));
    };
    perGroup.BlueAfterValid = {QStringLiteral("Label_StringNumSet")};
    p.Blocks.push_back(perGroup);
    return p;
}

// The drop-down list and the DC labels are rebuilt only when the string count changes. The picture
// is redrawn only when a new nonzero group value arrives.
void ConfigPage::DrawStringNumSet() {
    const std::int32_t count = Env.Device->StringCount;
    if (StringListBuiltFor != count) {
        StringListBuiltFor = count;
        if (auto *combo = qobject_cast<QComboBox *>(find(QStringLiteral("Combo_StringNumSet")))) {
            KeepNotReadLook(combo, ReadItems);
            const QSignalBlocker block(combo);
            combo->clear();
            // Only divisors are offered: a count of 12 gives 1, 2, 3, 4, 6 and 12.
            for (int i = 1; i <= count; ++i)
                if (count % i == 0)
                    combo->addItem(QString::number(i));
            // Index -1 leaves no choice selected after a rebuild.
            combo->setCurrentIndex(-1);
        }
        for (int k = 1; k <= StringNumLines; ++k)
            SetReadShown(find(numbered("Label_StringNumDC", k)), k <= count);
    }
    if (StringNumSetValue == 0 || StringNumSetValue == StringNumSetDrawn)
        return;
    // More groups than strings would leave no string per group: drawn as single strings.
    const int perGroup = std::max(1, count / StringNumSetValue);
    StringPicture.fill(Qt::white);
    QPainter p(&StringPicture);
    p.setPen(QPen(Qt::black, 2));
    // The picture holds twelve string lines; a join from string 12 onward runs off its bottom edge.
    const int drawn = std::min(count, StringNumLines + 1);
    for (int k = 0; k < drawn; ++k) {
        p.drawLine(10, 20 * k + 10, 40, 20 * k + 10);
        if (k + 1 < count && (k + 1) % perGroup != 0)
            p.drawLine(40, 20 * k + 10, 40, 20 * k + 30);
    }
    StringNumSetDrawn = StringNumSetValue;
    if (QWidget *w = find(QStringLiteral("Image_StringNumSet")))
        w->update();
}

PanelDescription ConfigPage::wiringDescription() {
    PanelDescription p = panel({QStringLiteral("Group_PVArrayWiring")}, QStringLiteral("String..."));
    // The arrays are cleared before each read, so an invalid block leaves zeros rather than the
    // previous device's values.
    p.Before = [this] {
        StringSwitchState.fill(0);
        StringDisplayFlags.fill(0);
        MpptStringCounts.fill(0);
    };
    RegisterBlock model = block(3, 25338, 1);
    model.OnValid = [this](const BlockWords &w) { PvArrayModelType = w.word(0); };
    p.Blocks.push_back(model);
    RegisterBlock counts = block(3, 48931, 8);
    counts.OnValid = [this](const BlockWords &w) {
        for (int i = 0; i < 8; ++i) {
            // Each word packs two MPPT input counts, low byte first. A word of 0x0302 means input
            // 2i+1 has 2 strings and input 2i+2 has 3, giving 16 counts from 8 words.
            MpptStringCounts[static_cast<std::size_t>(2 * i)] = w.word(i) & 0xFF;
            MpptStringCounts[static_cast<std::size_t>(2 * i + 1)] = w.word(i) >> 8;
        }
    };
    p.Blocks.push_back(counts);
    // Bit k of the 64 comes from word k/16, bit k%16; k = 17 reads word 1, bit 1. The returned
    // lambda writes into the referenced member array.
    auto bitsInto = [](std::array<std::uint8_t, 64> &into) {
        return [&into](const BlockWords &w) {
            for (int k = 0; k < 64; ++k)
                into[static_cast<std::size_t>(k)] = (w.word(k / 16) >> (k % 16)) & 1;
        };
    };
    RegisterBlock switches = block(3, 48944, 4);
    // The panel carries which device its switch pictures were read from.
    switches.OnValid = [this, fillState = bitsInto(StringSwitchState)](const BlockWords &w) {
        if (ValuesHeld(Env.Root))
            return; // the device shown before
        fillState(w);
        MarkReadFrom(find(WiringPanel), Env.Bus->CurrentSlaveId);
    };
    // Without a usable read the pictures show no device's switches.
    switches.After = [this](bool valid) {
        if (!valid)
            UnmarkReadFrom(find(WiringPanel));
    };
    p.Blocks.push_back(switches);
    RegisterBlock flags = block(4, 53305, 4);
    flags.OnValid = [this, fillFlags = bitsInto(StringDisplayFlags)](const BlockWords &w) {
        if (!ValuesHeld(Env.Root))
            fillFlags(w);
    };
    p.Blocks.push_back(flags);
    return p;
}

void ConfigPage::forgetStrings() {
    UnmarkReadFrom(find(WiringPanel));
    // Only what a read turned on is painted again: a picture costs a lot to make.
    for (int i = 0; i < SwitchPictures; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // std::exchange both zeroes the state and reports whether it was set.
        if (std::exchange(StringSwitchState[k], 0) != 0)
            paintSwitch(i);
        auto *l = qobject_cast<QLabel *>(find(numbered("Label_PvString", i)));
        if (std::exchange(StringDisplayFlags[k], 0) != 0 && l)
            SetFlagColour(l, FlagColour::Silver);
    }
}

void ConfigPage::forgetStringNumSet() {
    StringNumSetValue = 0;
    StringNumSetDrawn = 0;
    StringListBuiltFor = 0;
    StringPicture.fill(Qt::white);
    if (QWidget *w = find(QStringLiteral("Image_StringNumSet")))
        w->update();
}

void ConfigPage::switchClicked(int index) {
    if (!ConnectionOpenFor(*Env.Bus, nullptr))
        return;
    // A click flips what the pictures show: only over switches read from the device it is for.
    const std::optional<std::uint8_t> target =
        Env.PressTarget ? Env.PressTarget() : std::optional<std::uint8_t>(Env.Bus->CurrentSlaveId);
    if (target && ReadFrom(find(WiringPanel)) == target)
        Env.Bus->PendingCommand.collectStringToggle(index, *target);
    // A click may have replaced another collection: every picture follows the slot.
    for (int i = 0; i < SwitchPictures; ++i)
        paintSwitch(i);
}

// The shown state is the read state, flipped when the pending toggle command has this switch's bit
// set. For example, index 20 uses word 1, bit 4.
void ConfigPage::paintSwitch(int index) {
    auto *picture = qobject_cast<PictureButton *>(find(numbered("Image_StringSwitch", index + 1)));
    if (!picture)
        return;
    const PendingCommandRecord &cmd = Env.Bus->PendingCommand;
    bool on = StringSwitchState[static_cast<std::size_t>(index)] == 1;
    if (cmd.Command == PendingCommandCode::ToggleStringSwitch)
        on ^= ((cmd.StringToggles[static_cast<std::size_t>(index / 16)] >> (index % 16)) & 1) != 0;
    picture->setPicture(on ? SwitchOn : SwitchOff);
}

void ConfigPage::LayoutPVArrayWiring() {
    QWidget *root = Env.Root;
    // Everything laid out here follows a read: what it changes comes back when the device is forgotten.
    auto place = [](QWidget *w, QPoint at) {
        KeepNotReadLook(w, ReadPosition);
        w->move(at);
    };
    auto caption = [this, root](const QString &name, const QString &text) {
        KeepNotReadLook(find(name), ReadText);
        SetControlCaption(root, name, text);
    };
    auto picture = [this](int index) {
        return qobject_cast<PictureButton *>(find(numbered("Image_StringSwitch", index + 1)));
    };
    auto display = [this](int index) {
        return qobject_cast<QLabel *>(find(numbered("Label_PvString", index)));
    };
    // Every picture, display label and DC label is hidden first, so only what the read model and
    // counts select is shown again.
    for (int i = 0; i < SwitchPictures; ++i) {
        paintSwitch(i);
        SetReadShown(picture(i), false);
        if (QLabel *l = display(i)) {
            KeepNotReadLook(l, ReadColour);
            SetFlagColour(l, StringDisplayFlags[static_cast<std::size_t>(i)] == 1 ? FlagColour::Set
                                                                                  : FlagColour::Silver);
            SetReadShown(l, false);
        }
    }
    for (int r = 1; r <= 16; ++r)
        SetReadShown(find(numbered("Label_WiringDC", r)), false);

    // The layout uses two 3x3 grids, with columns 70 px apart and rows 25 px apart. The right grid
    // uses pictures 12 to 20.
    if (PvArrayModelType == 0x4000) {
        for (int i = 0; i < 9; ++i)
            if (PictureButton *pic = picture(i)) {
                place(pic, QPoint(70 * (i / 3) + 50, 25 * (i % 3) + 50));
                SetReadShown(pic, true);
            }
        for (int i = 0; i < 9; ++i)
            if (PictureButton *pic = picture(12 + i)) {
                place(pic, QPoint(70 * (i / 3) + 260, 25 * (i % 3) + 50));
                // Picture 12+i is shown while i <= first count - 10. A count of 12 shows three
                // pictures; a count below 10 shows none.
                SetReadShown(pic, i <= MpptStringCounts[0] - 10);
            }
        const char *titles[] = {"1~3", "4~6", "7~9", "10~12", "13~15", "16~18"};
        for (int c = 0; c < 6; ++c)
            caption(numbered("Label_PvArrayWiringPos", c + 1), QString::fromLatin1(titles[c]));
        for (const char *name : {"Group_PVArrayWiring", "Label_PvArrayTitle"}) {
            KeepNotReadLook(find(QLatin1String(name)), ReadWidth);
            SetControlWidth(root, QLatin1String(name), 490);
        }
        return;
    }

    auto width = [this, root](const char *name, int w) {
        KeepNotReadLook(find(QLatin1String(name)), ReadWidth);
        SetControlWidth(root, QLatin1String(name), w);
    };
    // A zero display width leaves the display group's width as it was.
    auto widths = [&width](int wiring, int shown) {
        width("Group_PVArrayWiring", wiring);
        width("Label_PvArrayTitle", wiring);
        if (shown > 0) {
            width("Group_PVArrayDisplay", shown);
            width("Label_PvArrayDisplay", shown);
        }
    };
    widths(270, 250);
    int first = 0;
    // Row r is MPPT input r+1, and its n strings take the next n pictures. With counts 2 and 3,
    // row 0 uses pictures 0-1 and row 1 uses pictures 2-4. The last row holding 4, 5 or 6 strings
    // sets the widths.
    for (int r = 0; r < 16; ++r) {
        const int n = MpptStringCounts[static_cast<std::size_t>(r)];
        if (n == 4)
            widths(340, 0);
        else if (n == 5)
            widths(410, 300);
        else if (n == 6)
            widths(480, 350);
        // Rows past the last picture place nothing more, though their DC labels still show.
        for (int i = 0; i < n && first + i < SwitchPictures; ++i) {
            if (PictureButton *pic = picture(first + i)) {
                place(pic, QPoint(70 * i + 50, 25 * r + 50));
                SetReadShown(pic, true);
            }
            if (QLabel *l = display(first + i)) {
                place(l, QPoint(50 * i + 20, 25 * r + 50));
                KeepNotReadLook(l, ReadText);
                // The label names input and position, e.g. "DC2_3" for the third string of input
                // 2.
                l->setText(QStringLiteral("DC%1_%2").arg(r + 1).arg(i + 1));
                SetReadShown(l, true);
            }
        }
        SetReadShown(find(numbered("Label_WiringDC", r + 1)), n > 0);
        first += n;
    }
    // Only the first six position and DC captions are set here.
    for (int c = 1; c <= 6; ++c) {
        caption(numbered("Label_PvArrayWiringPos", c), QString::number(c));
        caption(numbered("Label_WiringDC", c), numbered("DC", c));
    }
}

} // namespace hvn
