#pragma once
// The Japanese user-setting block (holding registers 25344..25369) and the four registers beside it, as one
// row table: register, caption, the value list a combo box offers with the word each item writes, and how
// the value label shows a word. The panel's poll item, its writers, its layout variants and the old-layout
// panel all read this table; a list and its decoding are one object.
#include "panels/panel_description.h"

#include <QString>
#include <vector>

namespace hvn {

// What a combo box offers (item text, word written) and how a read word is shown.
struct ValueList {
    ChoiceTable Items;
    FieldDecode Decode; // Label left empty: the panel names it
};

// A row's typed entry: the accepted range and its message (no range: the whole register).
struct TypedEntry {
    bool OwnRange = false;
    int Min = 0;
    int Max = 0;
    QString Message;
};

struct UserSettingRow {
    QString Name; // suffix of the row's control names
    std::uint16_t Register = 0;
    QString Caption;
    QString Control; // combo box or edit
    QString Label;   // value label
    bool Edit = false;
    ValueList List;   // combo rows: the list of the window definition; edit rows: the decode only
    bool Old = false; // also on the old-layout panel
    QString OldCaption;
    ValueList OldList; // the old panel's list and decode
    TypedEntry Typed;  // edit rows
    TypedEntry OldTyped;
    bool WritesItemValue = false; // the item's word is written, not its position
};

// Rows of the block (25344..25369) then the four further registers, in register order.
const std::vector<UserSettingRow> &UserSettingRows();
const UserSettingRow *FindUserSettingRow(const QString &name);

// The frequency rows whose lists a variant refills, and their lists.
enum class FrequencyLists { Window, Normal, Extended };
const QStringList &FrequencyRowNames();
ValueList FrequencyList(const QString &row, FrequencyLists which);
// Decoding of a row under a JapanUserSettingMode value (only variant E, mode 3, differs).
FieldDecode RowDecode(const UserSettingRow &row, std::int32_t mode);

// A layout variant of the panel.
struct UserSetVariant {
    std::int32_t Mode;
    QString Title;
    QString FstCaption;
    FrequencyLists Lists;
    QStringList Visible;                       // top to bottom from 50, see UserSetRowTop
    std::vector<std::pair<QString, int>> Away; // rows moved out of sight, with their top
};
const std::vector<UserSetVariant> &UserSetVariants();
const UserSetVariant *FindUserSetVariant(std::int32_t mode);

constexpr int UserSetFirstTop = 50;
constexpr int UserSetRowStep = 30;
// Below a row whose caption needs two lines in the window's font.
constexpr int UserSetTallRowStep = 48;

bool UserSetCaptionTwoLines(const QString &row);
// The top of the k-th of the visible rows.
int UserSetRowTop(const QStringList &visible, int k);

} // namespace hvn
