#pragma once
// The "Auto ID" page: on the RS-485 line that the poll loop hands over, it finds the inverters by serial
// number, gives each the slave ID typed for it, then writes one grid-code country to every re-addressed
// device. Its steps run in the click handlers while no poll loop runs.
#include <QColor>
#include <QObject>
#include <QString>
#include <array>
#include <cstdint>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace hvn {

class Modbus;
class TForm_Main;

class AutoIdPage : public QObject {
    Q_OBJECT
public:
    static constexpr int Rows = 32;
    static constexpr int LogicEntries = 512;
    static constexpr int CountryCodes = 320;

    // Builds the page inside the window's Tab_AutoID and binds its controls; owned by the window.
    explicit AutoIdPage(TForm_Main &form);

    void Image_AutoIDClick();
    void Btn_AutoID_ScanInvClick();
    // Enter in the expected-count edit.
    void Edit_AutoID_InvNumKeyDown();
    void Btn_AutoID_SetIDClick();
    void Btn_AutoID_SetCountryClick();
    // 0 when the country choice was filled, 1 on a failed or unusable read.
    int BuildLogicCountryList();
    // Reads the country names from folder/LogicID.VIZ (folder relative to the working directory).
    int LoadLogicIdList(const QString &folder);

    // True while one of the page's steps talks to the port.
    bool busy() const;
    // The text colour a label of the page shows.
    static QColor textColour(const QLabel *label);

    std::array<QString, LogicEntries> LogicCountryNames;
    std::array<std::int32_t, LogicEntries> LogicLineIndex{};
    std::array<QString, LogicEntries> AutoIdCountryNames;
    std::array<std::int32_t, LogicEntries> AutoIdCountryCodes{};
    std::array<std::uint8_t, Rows> AutoIdCountryDone{};
    std::array<std::uint8_t, CountryCodes> CountryAvailability{};

    QScrollArea *Scroll_AutoID;
    QGroupBox *Group_AutoID_FillID;
    std::array<QLineEdit *, Rows> InputSN{};
    std::array<QLineEdit *, Rows> InputID{};
    std::array<QLabel *, Rows> Check{};
    QLabel *Label_AutoID_Status;
    QLineEdit *Edit_AutoID_InvNum;
    QPushButton *Btn_AutoID_ScanInv;
    QPushButton *Btn_AutoID_SetID;
    QComboBox *Combo_AutoID_SetCountry;
    QPushButton *Btn_AutoID_SetCountry;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void layoutRows(int count);
    void setStatus(const QString &text, const QColor &colour);
    // No step may start while the poll loop still owns the port, nor inside another step.
    bool portFree() const;

    TForm_Main &Form;
    Modbus &Bus;
};

// Creates the page for the window (the window owns it).
AutoIdPage *InstallAutoIdPage(TForm_Main &form);

} // namespace hvn
