// Every panel that a bundled mode places on a page shows whole: its controls inside it, its captions and
// its title not cut.
#include "mainwindow/form_main.h"
#include "panels/group_panel.h"
#include "panels/panel_builder.h"
#include "panels/panel_builders.h"
#include "panels/picture_button.h"
#include "panels/reactive_sign.h"
#include "panels/value_label.h"
#include "platform/dialogs.h"
#include "tests/support/bundled_config.h"
#include "tests/support/config_root.h"
#include "tests/support/text_fit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace hvn::test;

// The bundled configuration with the language chosen in the profile of the last run and one access code
// for every family, so each page opens with it.
void placeConfiguration(const QString &root, int language) {
    // The bundled files go in first, and the profile is then written over them; QSettings writes
    // its changes back when `profile` is destroyed at the end of this function, so the file is
    // complete before any form reads it.
    hvn::test::placeBundledConfiguration(root);
    QSettings profile(root + QStringLiteral("/profile/PreviousSet.VIZ"), QSettings::IniFormat);
    // The same index picks the failure prefix from LanguageNames, so 0, 1 and 2 here line up with
    // its three entries.
    profile.setValue(QStringLiteral("Language/Set"), language);
    // The code is the same one the scripted dialogs are fed in the panel test.
    for (const char *family : {"Family1", "Family2", "Family3"})
        profile.setValue(QStringLiteral("AccessCode/") + QLatin1String(family), QStringLiteral("9826"));
}

// Indexed by the language loop variable, which runs 0..2, only to prefix failure lines.
const char *const LanguageNames[] = {"English", "German", "French"};

} // namespace

// Walks every language, every mode folder, every visible page among the first seven and every
// shown top-level panel on it. It gathers cut parts and pairwise overlaps into one list so that a
// single run reports every failure.
TEST(PanelFit, EveryPanelOfEveryBundledModeShowsWhole) {
    // Only folder names are taken; a name the mode combo does not list is skipped further down
    // rather than failing.
    const QStringList modes =
        QDir(hvn::test::bundledResources() + "/modes").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // One scripted dialog set serves every form built below; its Inputs queue is never cleared
    // here, so answers left over from one mode carry on to the next.
    hvn::ScriptedDialogs dialogs;
    hvn::ScopedDialogs useDialogs(dialogs);

    // Lines from cutParts are deduplicated per language, so the same cut in two modes is reported
    // once; overlap lines carry mode and page and are not deduplicated.
    QStringList cut;
    int panelsSeen = 0;
    for (int language = 0; language < 3; ++language) {
        hvn::test::TempConfigRoot root;
        placeConfiguration(root.path(), language);
        for (const QString &mode : modes) {
            // 64 answers are added before each form; each one answers one input request made
            // through the scripted dialogs.
            for (int i = 0; i < 64; ++i)
                dialogs.Inputs.push_back(QStringLiteral("9826"));
            // A fresh form for each mode keeps one mode's layout from leaking into the next.
            hvn::TForm_Main form(root.path());
            form.show();
            form.FormShow();
            // The window font's pixel size is the reference cutParts measures captions against.
            const int windowFont = QFontInfo(form.font()).pixelSize();
            const int index = form.Combo_SelectMode->findText(mode);
            if (index < 0)
                continue;
            form.Combo_SelectMode->setCurrentIndex(index);
            // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is
            // emitted here to run the same handler a user's pick would.
            emit form.Combo_SelectMode->activated(index);
            for (int k = 0; k < 7; ++k) {
                QWidget *sheet = form.PageControl->widget(k);
                if (!form.PageControl->isTabVisible(k))
                    continue;
                form.PageControl->setCurrentWidget(sheet);
                // Lets the newly current page lay itself out before geometries are read.
                QApplication::processEvents();
                QList<const hvn::GroupPanel *> shown;
                // Only direct children of the page box count; a panel nested in another is not
                // checked, or counted, on its own.
                for (const auto *panel : form.pageBox(k)->findChildren<hvn::GroupPanel *>(
                         QString(), Qt::FindDirectChildrenOnly)) {
                    if (panel->isHidden())
                        continue;
                    ++panelsSeen;
                    for (const QString &line : cutParts(panel, windowFont))
                        if (!cut.contains(QLatin1String(LanguageNames[language]) + ": " + line))
                            cut << QLatin1String(LanguageNames[language]) + ": " + line;
                    // Each new panel is compared only with the panels already taken from this
                    // page, so each pair is checked once.
                    for (const auto *other : shown)
                        if (other->geometry().intersects(panel->geometry()))
                            cut << QStringLiteral("%1, page %2: %3 overlaps %4")
                                       .arg(mode)
                                       .arg(k)
                                       .arg(panel->objectName(), other->objectName());
                    shown << panel;
                }
            }
        }
    }
    // The floor of 18 makes an empty modes folder, or modes the combo never lists, fail the test
    // instead of passing with nothing cut.
    EXPECT_GE(panelsSeen, 18);
    EXPECT_TRUE(cut.isEmpty()) << cut.size() << " cut:\n" << cut.join('\n').toStdString();
}

namespace {

// The controls of the top bar, through the boxes and the sideways-scrolling strip they stand in.
void topBarControls(QWidget *parent, QList<QWidget *> &out) {
    // Only direct children are read here; depth comes from the recursion below.
    for (QWidget *w : parent->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->isWindow() || w->isHidden() || w->objectName() == QLatin1String("Image_TopRight"))
            continue;
        // The scroll area itself is not a control; its content widget is searched instead, and the
        // strip is handled by seenInBar and topBarCut.
        if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            topBarControls(scroll->widget(), out);
            continue;
        }
        const bool control = qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w) ||
                             qobject_cast<QComboBox *>(w) || qobject_cast<QLineEdit *>(w) ||
                             qobject_cast<QGroupBox *>(w);
        if (control)
            out << w;
        // Plain containers and group boxes are searched further, while labels, buttons, combos and
        // edits are leaves, so inner parts such as a combo's line edit are never listed.
        if (!control || qobject_cast<QGroupBox *>(w))
            topBarControls(w, out);
    }
}

// The part of a control in sight, in bar coordinates: what the strip scrolls out of its view is not.
QRect seenInBar(const QWidget *c, const QWidget *top, const QScrollArea *strip) {
    // The full rectangle in bar coordinates, before any clipping by the strip.
    const QRect r(c->mapTo(top, QPoint(0, 0)), c->size());
    if (!strip || !strip->isAncestorOf(c))
        return r;
    // A control scrolled wholly out of view gives an empty rectangle, which intersects nothing, so
    // it cannot be reported as overlapping.
    return r & QRect(strip->viewport()->mapTo(top, QPoint(0, 0)), strip->viewport()->size());
}

QStringList topBarCut(hvn::TForm_Main &form) {
    QStringList cut;
    QWidget *top = form.Group_Top;
    // The fixed positions are measured from the frame width, not the client width; with a frame
    // width of 800, Btn_Help must stand at x 728.
    const int w = form.frameGeometry().width();
    // The bar must be exactly 75 pixels high in every window size and language.
    if (top->height() != 75)
        cut << QStringLiteral("Group_Top %1 high").arg(top->height());
    const struct {
        const QWidget *Control;
        int Left;
    } fixed[] = {
        {form.Btn_Help, w - 72}, {form.Label_TopRetract, w - 65}, {form.Label_LeftDownRetract, w - 40}};
    for (const auto &f : fixed)
        if (f.Control->mapTo(&form, QPoint(0, 0)).x() != f.Left)
            cut << QStringLiteral("%1 at %2, not %3")
                       .arg(f.Control->objectName())
                       .arg(f.Control->mapTo(&form, QPoint(0, 0)).x())
                       .arg(f.Left);
    QList<QWidget *> controls;
    topBarControls(top, controls);
    // findChild searches at any depth and returns the first QScrollArea; when none exists, every
    // strip check below is skipped.
    const auto *strip = top->findChild<QScrollArea *>();
    for (const QWidget *c : controls) {
        // A control that is too narrow or too low for its own text is reported with the size its
        // text needs.
        const QSize needs = textNeeds(c);
        if (needs.width() > c->width() || needs.height() > c->height())
            cut << QStringLiteral("%1 \"%2\" needs %3x%4")
                       .arg(where(c, top), textOf(c))
                       .arg(needs.width())
                       .arg(needs.height());
        // Inside its box or strip (the strip scrolls), and the strip inside the bar's open height; the
        // help button and the fold labels stand where the window puts them.
        const bool placed =
            c == form.Btn_Help || c == form.Label_TopRetract || c == form.Label_LeftDownRetract;
        // geometry() is in the parent's coordinates, so a control in the strip is checked against
        // the strip's content widget rather than its viewport; scrolling it out of view is not a
        // fault.
        if (!placed && !c->parentWidget()->rect().contains(c->geometry()))
            cut << QStringLiteral("%1 outside its box").arg(where(c, top));
        // Maps the point just past the control's bottom edge into the viewport; with a viewport 40
        // high, a control at y 10 with height 30 maps to 40, is not greater than 40, and passes.
        if (strip && strip->isAncestorOf(c) &&
            c->mapTo(strip->viewport(), QPoint(0, c->height())).y() > strip->viewport()->height())
            cut << QStringLiteral("%1 below the strip").arg(where(c, top));
    }
    // Each unordered pair is compared once.
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j) {
            const QRect a = seenInBar(controls[i], top, strip);
            const QRect b = seenInBar(controls[j], top, strip);
            // A group box and the controls inside it always intersect, so such pairs are exempt.
            const bool nested =
                controls[i]->isAncestorOf(controls[j]) || controls[j]->isAncestorOf(controls[i]);
            if (!nested && a.intersects(b))
                cut << QStringLiteral("%1 overlaps %2").arg(where(controls[i], top), where(controls[j], top));
        }
    // right() is the last pixel column, so a strip ending one pixel before the pictures passes,
    // while a shared column does not.
    if (strip && strip->geometry().right() >= form.Image_Country_USA->geometry().left())
        cut << QStringLiteral("the strip runs under the language pictures");
    // The pictures' own words, the hidden one of the two protocol pictures too.
    for (const auto *picture : top->findChildren<hvn::PictureButton *>())
        if (pictureTextCut(picture->pixmap()))
            cut << QStringLiteral("%1: the words of its picture run past its face")
                       .arg(picture->objectName());
    return cut;
}

} // namespace

// Only the Standard mode is tried, in all three languages and three window sizes.
TEST(PanelFit, TheTopBarShowsEveryCaptionWholeInTheSmallWindowSizes) {
    hvn::ScriptedDialogs dialogs;
    hvn::ScopedDialogs useDialogs(dialogs);
    QStringList cut;
    for (int language = 0; language < 3; ++language) {
        hvn::test::TempConfigRoot root;
        placeConfiguration(root.path(), language);
        hvn::TForm_Main form(root.path());
        form.show();
        form.FormShow();
        const int index = form.Combo_SelectMode->findText(QStringLiteral("Standard"));
        form.Combo_SelectMode->setCurrentIndex(index);
        emit form.Combo_SelectMode->activated(index);
        // The form is kept across sizes, so each resize starts from the size before it.
        for (const QSize size : {QSize(800, 600), QSize(1024, 768), QSize(1366, 768)}) {
            form.resize(size);
            QApplication::processEvents();
            for (const QString &line : topBarCut(form))
                cut << QStringLiteral("%1 %2x%3: %4")
                           .arg(QLatin1String(LanguageNames[language]))
                           .arg(size.width())
                           .arg(size.height())
                           .arg(line);
        }
    }
    EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
}

namespace {

// A panel of the given width with the cells built into it, shown at its expanded height.
std::unique_ptr<hvn::GroupPanel> builtPanel(const hvn::PanelLayout &layout, int width, int height) {
    // The panel takes its height before its width, and it is resized to the requested size before
    // any control is built into it.
    auto panel = std::make_unique<hvn::GroupPanel>(layout.Panel, QStringLiteral("Panel"), height, width);
    panel->resize(width, height);
    // EXPECT rather than ASSERT: a failed build still returns the panel, and the checks after it
    // report what did get built.
    EXPECT_TRUE(hvn::BuildPanelControls(layout, panel.get()));
    panel->show();
    // Lets the layout settle so that geometries are final when the caller reads them.
    QApplication::processEvents();
    return panel;
}

} // namespace

// Two rows, each with caption, value and edit in columns 0 to 2; at 150 pixels wide they must
// wrap, and at 300 they must not.
TEST(PanelFit, RowsTooWideForANarrowPanelShowTheirCaptionsAboveTheirValues) {
    hvn::Cells cells(QStringLiteral("Group_Narrow"));
    cells.caption(0, 0, QStringLiteral("Disconnection time"))
        .value(0, 1, QStringLiteral("Label_Time"))
        .edit(0, 2, QStringLiteral("Edit_Time"))
        .caption(1, 0, QStringLiteral("Reconnection delay"))
        .value(1, 1, QStringLiteral("Label_Delay"))
        .edit(1, 2, QStringLiteral("Edit_Delay"));
    const auto panel = builtPanel(cells.done(), 150, 175);
    // A reference font size of 0 is passed here, as no window font exists in this test.
    EXPECT_TRUE(cutParts(panel.get(), 0).isEmpty()) << cutParts(panel.get(), 0).join('\n').toStdString();
    const QWidget *time = panel->findChild<QWidget *>(QStringLiteral("Label_Time"));
    const QWidget *delay = panel->findChild<QWidget *>(QStringLiteral("Label_Delay"));
    // Captions are given no object name, so the second row's caption is found by its text.
    for (const QLabel *l : panel->findChildren<QLabel *>()) {
        if (l->text() == QLatin1String("Reconnection delay")) {
            // Strict comparisons on bottom() mean no shared pixel row: the caption starts below
            // the first row's value and ends above its own value.
            EXPECT_LT(time->geometry().bottom(), l->y());
            EXPECT_LT(l->geometry().bottom(), delay->y());
        }
    }

    // The same rows in a wide panel stay side by side.
    const auto wide = builtPanel(cells.done(), 300, 175);
    // In the wide panel the value and the edit of the first row share one y.
    EXPECT_EQ(wide->findChild<QWidget *>(QStringLiteral("Label_Time"))->y(),
              wide->findChild<QWidget *>(QStringLiteral("Edit_Time"))->y());
}

// A cell placed 155 wide is clipped to a 150-wide panel, gets its own 155 back once the panel is
// 280 wide, keeps an explicit 280, and is clipped to 150 again when the panel shrinks; there is no
// processEvents between steps, so each width must follow within the resize call itself.
TEST(PanelFit, ACellPlacedWiderThanItsPanelIsCutAtTheEdgeUntilThePanelWidens) {
    hvn::Cells cells(QStringLiteral("Group_Variant"));
    cells.at(hvn::CellKind::Caption, QStringLiteral("Label_Title"), QStringLiteral("Title"),
             QRect(0, 0, 155, 30));
    const auto panel = builtPanel(cells.done(), 150, 100);
    QWidget *title = panel->findChild<QWidget *>(QStringLiteral("Label_Title"));
    EXPECT_EQ(title->width(), 150);
    panel->resize(280, 100);
    EXPECT_EQ(title->width(), 155);
    title->resize(280, 30);
    EXPECT_EQ(title->width(), 280);
    panel->resize(150, 100);
    EXPECT_EQ(title->width(), 150);
}
