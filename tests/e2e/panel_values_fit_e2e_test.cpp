// After one pass against the bundled chain every value and every caption a shown panel holds stands whole:
// the "Main", "Config" and "Ctrl" pages of the bundled "Standard" mode behind each family's code, with a
// device of that family selected, in each language and window size. Values that arrive (dates beside
// versions, long texts) widen their rows; what the rows beside them are then given is what is checked.
#include "tests/support/bundled_program.h"
#include "tests/support/text_fit.h"

#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <ostream>

namespace {

QString captionOf(const QWidget *w) {
    const auto *l = qobject_cast<const QLabel *>(w);
    return l ? l->text() : QString();
}

const char *const LanguageNames[] = {"English", "German", "French"};

struct Family {
    const char *Name;
    const char *Code;
    int SlaveId;
};

void PrintTo(const Family &f, std::ostream *os) {
    *os << f.Name;
}

class ValuesFit : public hvn::test::BundledProgram,
                  public ::testing::WithParamInterface<std::tuple<Family, int>> {
protected:
    // The "Main" page and both pages of the family behind code, read from device slaveId.
    QStringList cutValues(const char *code, int slaveId, int language) {
        start(QStringLiteral("Standard"), language);
        // A hidden window never lays its panels out again after their values change.
        Form->show();
        QStringList cut;
        for (QWidget *tab : {Form->TabSheet1, Form->TabSheet2, Form->TabSheet3}) {
            Dialogs.Inputs = {QLatin1String(code)};
            Form->PageControl->setCurrentWidget(tab);
            run([&](int pass) { return pass == 1 ? !selectDevice(slaveId) : true; });
            EXPECT_FALSE(TimedOut);
            for (const QSize size : {QSize(1366, 768), QSize(1024, 768), QSize(800, 600)}) {
                Form->resize(size);
                QApplication::processEvents();
                for (const hvn::GroupPanel *panel : shownPanels(Form->PageIndex))
                    for (const QString &line : cutValueLabels(panel) + hvn::test::cutParts(panel, 0))
                        if (!cut.contains(line))
                            cut << line;
            }
        }
        return cut;
    }

    static QStringList cutValueLabels(const hvn::GroupPanel *panel) {
        QStringList cut;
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
                if (other != l && other->isVisibleTo(panel) && other->geometry().intersects(l->geometry()))
                    cut << QStringLiteral("%1: %2 \"%3\" lies over %4 \"%5\"")
                               .arg(panel->objectName(), l->objectName(), l->text(), other->objectName(),
                                    captionOf(other));
        }
        return cut;
    }
};

TEST_P(ValuesFit, EveryValueAndCaptionOfTheFamilyPagesStandsWhole) {
    const auto &[family, language] = GetParam();
    const QStringList cut = cutValues(family.Code, family.SlaveId, language);
    EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(FamiliesAndLanguages, ValuesFit,
                         ::testing::Combine(::testing::Values(Family{"First", "9826", 1},
                                                              Family{"Second", "9743", 4},
                                                              Family{"Third", "9918", 6}),
                                            ::testing::Values(0, 1, 2)),
                         [](const ::testing::TestParamInfo<std::tuple<Family, int>> &info) {
                             return std::string(std::get<0>(info.param).Name) +
                                    LanguageNames[std::get<1>(info.param)];
                         });

} // namespace
