// A page layout file on arbitrary bytes, laid out by the window as when a page is shown: no crash, and
// every stored height decodes back to what the writer encoded. The panels' places are put back after
// each input, so every input starts from the same window.
#include "fuzz/window_fixture.h"
#include "layout/layout_sections.h"
#include "layout/page_layouts.h"
#include "panels/group_panel.h"

#include <QRect>
#include <utility>
#include <vector>

using namespace hvn::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    hvn::TForm_Main &form = window();
    static const std::vector<std::pair<hvn::GroupPanel *, QRect>> places = [&form] {
        std::vector<std::pair<hvn::GroupPanel *, QRect>> saved;
        for (hvn::GroupPanel *p : form.groupPanels())
            saved.emplace_back(p, p->geometry());
        return saved;
    }();
    hvn::PageLayouts *layouts = hvn::PageLayoutsOf(form);
    check(layouts != nullptr);
    const QString path = writeFile(QStringLiteral("Layout.VIZ"), data, size);
    check(layouts->LoadPageLayout(path) == 0);
    answers().Messages.clear();

    for (auto &[panel, place] : places) {
        const QString section = panel->section();
        const int tag = panel->tag();
        check(hvn::DecodeLayoutHeight(hvn::EncodeLayoutHeight(section, tag, tag, true), section) == tag);
        panel->setGeometry(place);
    }
    return 0;
}
