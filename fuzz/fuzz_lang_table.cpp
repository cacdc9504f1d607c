// The caption table (profile/LangTable.VIZ) on arbitrary bytes, applied by the window for the language the
// first byte names: no crash, and the table's grid is left empty. The captions are put back after each
// input, so every input starts from the same window.
#include "fuzz/window_fixture.h"

#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>
#include <QTextEdit>
#include <utility>
#include <vector>

using namespace hvn::fuzz;

namespace {

std::vector<std::pair<QLabel *, QString>> &labels() {
    static std::vector<std::pair<QLabel *, QString>> saved;
    return saved;
}
std::vector<std::pair<QRadioButton *, QString>> &buttons() {
    static std::vector<std::pair<QRadioButton *, QString>> saved;
    return saved;
}

void saveCaptions(hvn::TForm_Main &form) {
    for (QLabel *l : form.findChildren<QLabel *>())
        labels().emplace_back(l, l->text());
    for (QRadioButton *b : form.findChildren<QRadioButton *>())
        buttons().emplace_back(b, b->text());
}

void restoreCaptions() {
    for (auto &[l, text] : labels())
        l->setText(text);
    for (auto &[b, text] : buttons())
        b->setText(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1)
        return 0;
    hvn::TForm_Main &form = window();
    static const bool saved = (saveCaptions(form), true);
    (void)saved;
    const int language = data[0] % 5 - 1;
    writeFile(QStringLiteral("profile/LangTable.VIZ"), data + 1, size - 1);
    form.List_Event->clear();
    form.LanguageChange(language);
    check(form.Grid_MultiLang->rowCount() == 0);
    restoreCaptions();
    answers().Messages.clear();
    return 0;
}
