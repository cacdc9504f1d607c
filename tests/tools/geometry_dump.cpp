// Prints what the window shows: the first screen, then every monitor mode with every page its families
// open, each page once shown; for each named widget that is visible its class, place in the window, size,
// text and font. At the end every named widget, hidden ones included. Two builds of the window that show
// the same print the same, so a change meant to leave the screen alone is checked with a diff.
#include "mainwindow/form_main.h"
#include "platform/dialogs.h"
#include "tests/support/bundled_config.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <clocale>
#include <memory>

namespace {

QString textOf(const QWidget *w) {
    if (const auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    if (const auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text() + (b->isChecked() ? QStringLiteral(" [x]") : QString());
    if (const auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    if (const auto *g = qobject_cast<const QGroupBox *>(w))
        return g->title();
    if (const auto *c = qobject_cast<const QComboBox *>(w)) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        return QStringLiteral("%1 of {%2}").arg(c->currentIndex()).arg(items.join(QLatin1Char('|')));
    }
    return QString();
}

void dump(QTextStream &out, const QString &step, QWidget *form, bool hiddenToo) {
    out << "== " << step << '\n';
    for (QWidget *w : form->findChildren<QWidget *>()) {
        if (w->objectName().isEmpty() || (!hiddenToo && !w->isVisible()))
            continue;
        const QPoint at = w->mapTo(form, QPoint(0, 0));
        out << w->objectName() << ' ' << w->metaObject()->className() << ' ' << at.x() << ',' << at.y() << ' '
            << w->width() << 'x' << w->height() << (w->isHidden() ? " hidden" : "")
            << (w->isVisible() ? " visible" : "") << " [" << textOf(w).replace(QLatin1Char('\n'), "\\n")
            << "] " << w->font().toString() << '\n';
    }
}

void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (argc < 2) {
        QTextStream(stderr) << "usage: geometry_dump OUTPUT\n";
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    QTextStream out(&file);

    QTemporaryDir folder;
    hvn::test::placeBundledConfiguration(folder.path());
    hvn::ScriptedDialogs dialogs;
    hvn::ScopedDialogs useDialogs(dialogs);
    auto form = std::make_unique<hvn::TForm_Main>(folder.path());
    form->resize(1280, 900);
    form->show();
    settle();
    dump(out, QStringLiteral("first screen"), form.get(), false);

    const QStringList codes = {QStringLiteral("9826"), QStringLiteral("9743"), QStringLiteral("9918")};
    QComboBox *modes = form->Combo_SelectMode;
    QTabWidget *tabs = form->PageControl;
    for (int m = 0; m < modes->count(); ++m) {
        const QString mode = modes->itemText(m);
        for (const QString &code : codes) {
            modes->setCurrentIndex(m);
            emit modes->activated(m);
            settle();
            dialogs.Inputs.clear();
            dialogs.Inputs.push_back(code);
            for (int k = 0; k < tabs->count(); ++k) {
                if (!tabs->isTabVisible(k))
                    continue;
                tabs->setCurrentIndex(k);
                settle();
                dump(out, QStringLiteral("%1 family %2 page %3").arg(mode, code).arg(k), form.get(), false);
            }
            tabs->setCurrentIndex(0);
            settle();
        }
    }
    dump(out, QStringLiteral("every widget"), form.get(), true);
    out << "== messages\n" << dialogs.Messages.join(QLatin1Char('\n')) << '\n';
    return 0;
}
