#pragma once
// The second-family panels of the Japanese single-phase models: the user-setting block in its layout
// variants, the old-layout user-setting panel and the external trip inputs. All three are described as
// data (panels/); the variant placement moves rows and refills the frequency lists.
#include "panels/panel_page.h"

namespace hvn {

class PageWindow;

class Family2Page : public PanelPage {
    Q_OBJECT
public:
    explicit Family2Page(const PageEnv &env, QObject *parent = nullptr);

    // Title, trip-time caption, row places and frequency lists of a JapanUserSettingMode value; a value of no
    // variant gets variant 0's. Nothing is read or written.
    void ApplyJapanUserSetVariant(std::int32_t mode);

private:
    PanelDescription userSetDescription();
    PanelDescription userSetOldDescription();
    PanelDescription rprDescription();
    RegisterBlock userSetBlock(std::int32_t mode);
    void placeRow(const QString &row, int top, bool shown);

    std::int32_t Mode = 0;
    bool BlockAccepted = false;
};

// Builds the panels below env.Root, registers their poll items and plugs the variant into the layouts.
Family2Page *InstallFamily2Page(PageWindow &form, const PageEnv &env);

} // namespace hvn
