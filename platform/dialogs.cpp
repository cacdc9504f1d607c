/*
 * Routes every message box, question, input box and file dialog through the Dialogs object that
 * dialogs() returns. WidgetDialogs shows real Qt dialogs over its parent window, while
 * ScriptedDialogs records texts and prompts and answers from queues a test fills. When nothing is
 * installed, dialogs() returns a WidgetDialogs with no parent that lives for the rest of the
 * program. setDialogs only swaps the pointer, so whoever installs an object keeps ownership of it.
 */
#include "platform/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QSpacerItem>

namespace hvn {

namespace {
Dialogs *Current = nullptr;

// Room in the title bar beside the title: the window manager's icon and its buttons.
constexpr int TitleBarButtonsRoom = 150;

QString titleOr(const QString &title) {
    return title.isEmpty() ? QApplication::applicationName() : title;
}

// A message box is as wide as its text; the window manager draws the title in a bold font beside its
// buttons and elides what does not fit, so a short text would cut the title.
void fitTitle(QMessageBox &box) {
    // The spacer goes in a new row spanning every column, so the box can be no narrower than the
    // bold title plus room for the buttons; a 200 px title gives a 350 px spacer. A box whose
    // layout is no grid is left as it is.
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    QFont bold = box.font();
    bold.setBold(true);
    const int width = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + TitleBarButtonsRoom;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}
} // namespace

void WidgetDialogs::message(const QString &text, const QString &title) {
    QMessageBox box(QMessageBox::NoIcon, titleOr(title), text, QMessageBox::Ok, Parent);
    box.setTextFormat(Qt::PlainText);
    fitTitle(box);
    box.exec();
}

Dialogs::Answer WidgetDialogs::question(const QString &text, const QString &title, bool okCancel) {
    const auto buttons =
        okCancel ? (QMessageBox::Ok | QMessageBox::Cancel) : (QMessageBox::Yes | QMessageBox::No);
    QMessageBox box(QMessageBox::Question, titleOr(title), text, buttons, Parent);
    box.setTextFormat(Qt::PlainText);
    fitTitle(box);
    // Any result other than Ok, Yes or No counts as Cancel, also for a Yes/No box.
    switch (box.exec()) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

bool WidgetDialogs::input(const QString &title, const QString &prompt, QString &value, bool masked) {
    bool ok = false;
    // value is both the text first shown and the result; on cancel it keeps what the caller put
    // there.
    const QString text = QInputDialog::getText(Parent, titleOr(title), prompt,
                                               masked ? QLineEdit::Password : QLineEdit::Normal, value, &ok);
    if (ok)
        value = text;
    return ok;
}

QString WidgetDialogs::chooseFolder(const QString &caption, const QString &start) {
    return QFileDialog::getExistingDirectory(Parent, caption, start);
}

QString WidgetDialogs::openFile(const QString &caption, const QString &folder, const QString &filter) {
    return QFileDialog::getOpenFileName(Parent, caption, folder, filter);
}

QString WidgetDialogs::saveFile(const QString &caption, const QString &folder, const QString &filter) {
    return QFileDialog::getSaveFileName(Parent, caption, folder, filter);
}

void ScriptedDialogs::message(const QString &text, const QString &) {
    Messages << text;
}

Dialogs::Answer ScriptedDialogs::question(const QString &text, const QString &, bool okCancel) {
    Messages << text;
    // The text is recorded even when no answer is queued; the empty queue then gives Cancel or No
    // to match the buttons. A queued answer is returned as it is, whatever the buttons.
    if (Answers.empty())
        return okCancel ? Answer::Cancel : Answer::No;
    const Answer a = Answers.front();
    Answers.pop_front();
    return a;
}

bool ScriptedDialogs::input(const QString &, const QString &prompt, QString &value, bool masked) {
    Prompts << prompt;
    // masked is recorded before the queue is looked at, so InputMasked gains one entry per call,
    // cancelled ones included.
    InputMasked.push_back(masked);
    if (Inputs.empty())
        return false;
    value = Inputs.front();
    Inputs.pop_front();
    return true;
}

QString ScriptedDialogs::nextPath(const QString &caption) {
    Prompts << caption;
    if (Paths.empty())
        return QString();
    QString p = Paths.front();
    Paths.pop_front();
    return p;
}

QString ScriptedDialogs::chooseFolder(const QString &caption, const QString &) {
    return nextPath(caption);
}

QString ScriptedDialogs::openFile(const QString &caption, const QString &, const QString &) {
    return nextPath(caption);
}

QString ScriptedDialogs::saveFile(const QString &caption, const QString &, const QString &) {
    return nextPath(caption);
}

Dialogs &dialogs() {
    static WidgetDialogs fallback;
    return Current ? *Current : fallback;
}

void setDialogs(Dialogs *d) {
    Current = d;
}

} // namespace hvn
