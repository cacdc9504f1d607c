// After one pass against the bundled chain every value a shown panel holds stands whole in its label: the
// "Config" and "Ctrl" pages of the bundled "Standard" mode behind each family's code, with a device of
// that family selected.
#include "tests/support/bundled_program.h"

#include <QApplication>
#include <QLabel>
#include <QTabWidget>

namespace {

QString captionOf(const QWidget *w) {
    const auto *l = qobject_cast<const QLabel *>(w);
    return l ? l->text() : QString();
}

class ValuesFit : public hvn::test::BundledProgram {
protected:
    // Both pages of the family behind code, read from device slaveId.
    QStringList cutValues(const char *code, int slaveId) {
        start(QStringLiteral("Standard"));
        // A hidden window never lays its panels out again after their values change.
        Form->show();
        QStringList cut;
        for (QWidget *tab : {Form->TabSheet2, Form->TabSheet3}) {
            Dialogs.Inputs = {QLatin1String(code)};
            Form->PageControl->setCurrentWidget(tab);
            run([&](int pass) { return pass == 1 ? !selectDevice(slaveId) : true; });
            EXPECT_FALSE(TimedOut);
            QApplication::processEvents();
            for (const hvn::GroupPanel *panel : shownPanels(Form->PageIndex))
                for (const hvn::ValueLabel *l : panel->findChildren<hvn::ValueLabel *>()) {
                    if (!l->isVisibleTo(panel))
                        continue;
                    if (l->sizeHint().width() > l->width())
                        cut << QStringLiteral("%1: %2 \"%3\" needs %4, has %5")
                                   .arg(panel->objectName(), l->objectName(), l->text())
                                   .arg(l->sizeHint().width())
                                   .arg(l->width());
                    // A grid squeezed by a grown value lays its columns over each other.
                    for (const QWidget *other :
                         l->parentWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                        if (other != l && other->isVisibleTo(panel) &&
                            other->geometry().intersects(l->geometry()))
                            cut << QStringLiteral("%1: %2 \"%3\" lies over %4 \"%5\"")
                                       .arg(panel->objectName(), l->objectName(), l->text(),
                                            other->objectName(), captionOf(other));
                }
        }
        return cut;
    }
};

TEST_F(ValuesFit, EveryValueOfTheFirstFamilyPagesStandsWhole) {
    const QStringList cut = cutValues("9826", 1);
    EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
}

TEST_F(ValuesFit, EveryValueOfTheSecondFamilyPagesStandsWhole) {
    const QStringList cut = cutValues("9743", 4);
    EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
}

TEST_F(ValuesFit, EveryValueOfTheThirdFamilyPagesStandsWhole) {
    const QStringList cut = cutValues("9918", 6);
    EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
}

} // namespace
