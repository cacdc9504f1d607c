// Every panel that a bundled mode places on a page shows whole: its controls inside it, its captions and
// its title not cut.
#include "mainwindow/form_main.h"
#include "panels/group_panel.h"
#include "panels/panel_builder.h"
#include "panels/panel_builders.h"
#include "panels/value_label.h"
#include "platform/dialogs.h"
#include "tests/support/bundled_config.h"
#include "tests/support/config_root.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

bool shownWithin(const QWidget *w, const QWidget *panel) {
    for (const QWidget *p = w; p && p != panel; p = p->parentWidget())
        if (p->isHidden())
            return false;
    return true;
}

// The part of w that its panel and the boxes between them leave in sight, in panel coordinates.
QRect visiblePart(const QWidget *w, const QWidget *panel) {
    QRect seen(w->mapTo(panel, QPoint(0, 0)), w->size());
    for (const QWidget *p = w->parentWidget(); p && p != panel; p = p->parentWidget())
        seen &= QRect(p->mapTo(panel, QPoint(0, 0)), p->size());
    return seen & panel->rect();
}

// What is cut in one panel, one line each.
QStringList cutParts(const hvn::GroupPanel *panel) {
    QStringList cut;
    const QString name = panel->objectName();
    QFont bold = panel->font();
    bold.setBold(true);
    const int titleRoom = panel->width() - 1 - 6;
    if (QFontMetrics(bold).horizontalAdvance(panel->caption()) > titleRoom)
        cut << QStringLiteral("%1: title \"%2\" wider than %3").arg(name, panel->caption()).arg(titleRoom);
    for (const QWidget *w : panel->findChildren<QWidget *>()) {
        if (!shownWithin(w, panel))
            continue;
        const QRect r(w->mapTo(panel, QPoint(0, 0)), w->size());
        // A control wholly beyond the edge of its panel or box is out of sight where a narrow variant
        // leaves it (the columns of a wider layout), not cut.
        if (visiblePart(w, panel).isEmpty())
            continue;
        if (!panel->rect().contains(r))
            cut << QStringLiteral("%1: %2 at %3,%4 %5x%6 outside %7x%8")
                       .arg(name, w->objectName())
                       .arg(r.x())
                       .arg(r.y())
                       .arg(r.width())
                       .arg(r.height())
                       .arg(panel->width())
                       .arg(panel->height());
        const bool caption = (qobject_cast<const QLabel *>(w) && !qobject_cast<const hvn::ValueLabel *>(w)) ||
                             qobject_cast<const QAbstractButton *>(w);
        if (caption && w->sizeHint().width() > w->width()) {
            const QString text = qobject_cast<const QLabel *>(w)
                                     ? qobject_cast<const QLabel *>(w)->text()
                                     : qobject_cast<const QAbstractButton *>(w)->text();
            cut << QStringLiteral("%1: %2 \"%3\" needs %4, has %5")
                       .arg(name, w->objectName(), text)
                       .arg(w->sizeHint().width())
                       .arg(w->width());
        }
    }
    return cut;
}

} // namespace

TEST(PanelFit, EveryPanelOfEveryBundledModeShowsWhole) {
    hvn::test::TempConfigRoot root;
    hvn::test::placeBundledConfiguration(root.path());
    const QStringList modes =
        QDir(hvn::test::bundledResources() + "/modes").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    hvn::ScriptedDialogs dialogs;
    hvn::ScopedDialogs useDialogs(dialogs);
    // The family pages ask for their access code.
    for (int i = 0; i < 64; ++i)
        dialogs.Inputs.push_back(QStringLiteral("9826"));

    QStringList cut;
    int panelsSeen = 0;
    for (const QString &mode : modes) {
        hvn::TForm_Main form(root.path());
        form.show();
        form.FormShow();
        const int index = form.Combo_SelectMode->findText(mode);
        if (index < 0)
            continue;
        form.Combo_SelectMode->setCurrentIndex(index);
        emit form.Combo_SelectMode->activated(index);
        for (int k = 0; k < 7; ++k) {
            QWidget *sheet = form.PageControl->widget(k);
            if (!form.PageControl->isTabVisible(k))
                continue;
            form.PageControl->setCurrentWidget(sheet);
            QApplication::processEvents();
            for (const auto *panel :
                 form.pageBox(k)->findChildren<hvn::GroupPanel *>(QString(), Qt::FindDirectChildrenOnly)) {
                if (panel->isHidden())
                    continue;
                ++panelsSeen;
                for (const QString &line : cutParts(panel))
                    if (!cut.contains(line))
                        cut << line;
            }
        }
    }
    EXPECT_GE(panelsSeen, 18);
    EXPECT_TRUE(cut.isEmpty()) << cut.size() << " cut:\n" << cut.join('\n').toStdString();
}

namespace {

// A panel of the given width with the cells built into it, shown at its expanded height.
std::unique_ptr<hvn::GroupPanel> builtPanel(const hvn::PanelLayout &layout, int width, int height) {
    auto panel = std::make_unique<hvn::GroupPanel>(layout.Panel, QStringLiteral("Panel"), height, width);
    panel->resize(width, height);
    EXPECT_TRUE(hvn::BuildPanelControls(layout, panel.get()));
    panel->show();
    QApplication::processEvents();
    return panel;
}

} // namespace

TEST(PanelFit, RowsTooWideForANarrowPanelShowTheirCaptionsAboveTheirValues) {
    hvn::Cells cells(QStringLiteral("Group_Narrow"));
    cells.caption(0, 0, QStringLiteral("Disconnection time"))
        .value(0, 1, QStringLiteral("Label_Time"))
        .edit(0, 2, QStringLiteral("Edit_Time"))
        .caption(1, 0, QStringLiteral("Reconnection delay"))
        .value(1, 1, QStringLiteral("Label_Delay"))
        .edit(1, 2, QStringLiteral("Edit_Delay"));
    const auto panel = builtPanel(cells.done(), 150, 175);
    EXPECT_TRUE(cutParts(panel.get()).isEmpty()) << cutParts(panel.get()).join('\n').toStdString();
    const QWidget *time = panel->findChild<QWidget *>(QStringLiteral("Label_Time"));
    const QWidget *delay = panel->findChild<QWidget *>(QStringLiteral("Label_Delay"));
    for (const QLabel *l : panel->findChildren<QLabel *>()) {
        if (l->text() == QLatin1String("Reconnection delay")) {
            EXPECT_LT(time->geometry().bottom(), l->y());
            EXPECT_LT(l->geometry().bottom(), delay->y());
        }
    }

    // The same rows in a wide panel stay side by side.
    const auto wide = builtPanel(cells.done(), 300, 175);
    EXPECT_EQ(wide->findChild<QWidget *>(QStringLiteral("Label_Time"))->y(),
              wide->findChild<QWidget *>(QStringLiteral("Edit_Time"))->y());
}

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
