#pragma once
// Message boxes, input boxes and file dialogs go through one interface, so tests script the answers.
#include <QString>
#include <QStringList>
#include <deque>

class QWidget;

namespace hvn {

class Dialogs {
public:
    enum class Answer { Ok, Cancel, Yes, No };
    virtual ~Dialogs() = default;
    // A modal message box with an OK button; the text is shown as plain text.
    virtual void message(const QString &text, const QString &title = QString()) = 0;
    // A Yes/No (or OK/Cancel when okCancel) question.
    virtual Answer question(const QString &text, const QString &title = QString(), bool okCancel = false) = 0;
    // An input box; false when the user cancelled. masked hides what is typed.
    virtual bool input(const QString &title, const QString &prompt, QString &value, bool masked = false) = 0;
    // Empty text when the user cancelled.
    virtual QString chooseFolder(const QString &caption, const QString &start) = 0;
    virtual QString openFile(const QString &caption, const QString &folder, const QString &filter) = 0;
    virtual QString saveFile(const QString &caption, const QString &folder, const QString &filter) = 0;
};

// Real dialogs on top of the window given (may be null).
class WidgetDialogs : public Dialogs {
public:
    explicit WidgetDialogs(QWidget *parent = nullptr) : Parent(parent) {}
    void setParent(QWidget *p) { Parent = p; }
    void message(const QString &text, const QString &title) override;
    Answer question(const QString &text, const QString &title, bool okCancel) override;
    bool input(const QString &title, const QString &prompt, QString &value, bool masked) override;
    QString chooseFolder(const QString &caption, const QString &start) override;
    QString openFile(const QString &caption, const QString &folder, const QString &filter) override;
    QString saveFile(const QString &caption, const QString &folder, const QString &filter) override;

private:
    QWidget *Parent;
};

// Records what the program shows and answers from queues; an empty queue answers "cancel".
class ScriptedDialogs : public Dialogs {
public:
    QStringList Messages;
    QStringList Prompts;
    std::deque<Answer> Answers;
    std::deque<QString> Inputs; // for input(); an empty queue cancels
    std::deque<QString> Paths;  // for chooseFolder/openFile/saveFile; an empty queue cancels
    std::deque<bool> InputMasked;

    void message(const QString &text, const QString &title) override;
    Answer question(const QString &text, const QString &title, bool okCancel) override;
    bool input(const QString &title, const QString &prompt, QString &value, bool masked) override;
    QString chooseFolder(const QString &caption, const QString &start) override;
    QString openFile(const QString &caption, const QString &folder, const QString &filter) override;
    QString saveFile(const QString &caption, const QString &folder, const QString &filter) override;

private:
    QString nextPath(const QString &caption);
};

Dialogs &dialogs();
void setDialogs(Dialogs *d);

class ScopedDialogs {
public:
    explicit ScopedDialogs(Dialogs &d) : Previous(&dialogs()) { setDialogs(&d); }
    ~ScopedDialogs() { setDialogs(Previous); }
    ScopedDialogs(const ScopedDialogs &) = delete;
    ScopedDialogs &operator=(const ScopedDialogs &) = delete;

private:
    Dialogs *Previous;
};

} // namespace hvn
