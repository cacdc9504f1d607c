#pragma once
// The one poll routine of every panel described as data (panel_description.h). A BoundPanel resolves the
// names of its panels and controls once, then reads under the poll item contract: 1 at once while the stop
// flag is set; 0 without reading while a command is queued or while none of its panels is shown; otherwise
// its tag in status panel 2, its blocks in order, 1 as soon as a request fails at the transport.
#include "panels/device_state.h"
#include "panels/page_env.h"
#include "panels/panel_description.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <map>
#include <memory>
#include <optional>

namespace hvn {

// Register words cached per slave ID for registers whose bits belong to several controls. A word is valid
// only after a read of that device.
class WordCache {
public:
    void store(std::uint16_t reg, std::uint8_t slaveId, std::uint16_t word);
    void drop(std::uint16_t reg, std::uint8_t slaveId);
    void clear() { Words.clear(); }
    std::optional<std::uint16_t> find(std::uint16_t reg, std::uint8_t slaveId) const;

private:
    std::map<std::uint16_t, std::array<std::optional<std::uint16_t>, 256>> Words;
};

// What the machinery reads of the window: the device's scale factors and signedness (identity panel), and
// the per-device word cache.
struct PanelContext {
    const DeviceState *Device = nullptr;
    WordCache *Cache = nullptr;
    // The device a press on a cached-word control is for: the one selected in the tree, none while a new
    // selection waits. Not given: the bus's current device.
    std::function<std::optional<std::uint8_t>()> PressTarget;

    const WindowScaleFactors &scale() const;
    std::uint8_t signedValues() const { return Device ? Device->SignedValues : 0; }
    // Whether the fields above are that device's own (read from it since it was addressed).
    bool fieldsReadFor(std::int32_t slaveId) const { return !Device || Device->FieldsReadFor(slaveId); }
};

// A factor the device reports (its scale word), not a fixed one.
bool IsDeviceFactor(Factor f);
// A field whose text the device's fields decide (its factor or the signed family).
bool ScaledByDevice(const FieldDecode &f);
// The value of a factor under the current scale factors.
int FactorValue(Factor f, const WindowScaleFactors &scale);
// "V" high "." low/10 low%10 (V1.05, V2.123) and "Y" high "W" low/10 low%10 (Y21W05) of a register.
QString VersionText(std::uint16_t word);
QString YearWeekText(std::uint16_t word);
// The text of one field from the reply's words; none when the label keeps its text (a value its choice
// table does not list) or the form shows no text (flags, radio buttons).
std::optional<QString> FieldText(const FieldDecode &f, const BlockWords &w, const WindowScaleFactors &scale,
                                 std::uint8_t signedValues);
// n / 10^decimals with exactly that many decimals, computed in integers (4294967295, 3 -> "4294967.295");
// trim drops trailing zeros and a bare point.
QString DecimalText(std::int64_t n, int decimals, bool trim = false);

class BoundPanel {
public:
    // Controls are looked up by objectName below root at the first poll, when every part of the window
    // exists; names not found then are skipped when written.
    BoundPanel(PanelDescription description, QWidget *root, PanelContext ctx);

    // The poll item: (bus, stop flag) -> 0 go on, 1 end the loop.
    int poll(Modbus &bus, std::uint8_t stopFlag);
    // True while any of the item's panels is shown (its own flag, not isVisible()).
    bool shown();
    const PanelDescription &description() const { return Description; }

private:
    struct Block {
        const RegisterBlock *Description;
        std::vector<QPointer<QWidget>> Fields;              // one per FieldDecode
        std::vector<std::vector<QPointer<QWidget>>> Radios; // one list per FieldDecode
        std::vector<QPointer<QWidget>> BlueAfter;
        std::vector<QPointer<QWidget>> BlueAlways;
        // Reads in a row of this device without a usable reply, and the labels that marked stale.
        int Misses = 0;
        std::uint8_t Slave = 0;
        std::vector<QPointer<QWidget>> MarkedStale;
    };
    void bind();
    int readBlock(Modbus &bus, Block &b, bool &accepted, bool &endItem);
    void countRead(const Modbus &bus, Block &b, bool usable);
    void fill(const Block &b, const BlockWords &w);
    // A label one of the block's fields scales with the device's fields, not read yet from this device.
    bool waitsForDevice(const Block &b, const QWidget *label, const Modbus &bus) const;

    PanelDescription Description;
    PanelContext Ctx;
    QWidget *Root;
    std::vector<QPointer<QWidget>> Panels;
    std::vector<Block> Blocks;
    bool Bound = false;
};

// Every control name a description uses: its panels, field labels, painted labels, writers' controls.
QStringList DescriptionNames(const PanelDescription &description);

// A reply that answers the request just made: valid, same function code, and long enough for count words
// (or one coil byte).
bool BlockReplyOk(const Modbus &bus, std::uint8_t function, std::uint16_t count);

// The reply to a function 6 write echoes its register and value.
bool EchoOk(const Modbus &bus, std::uint16_t address, std::uint16_t value);

// Reads one block with the contract's checks: 1 on a transport failure, else 0 with valid telling whether
// the reply can be used.
int ReadBlock(Modbus &bus, std::uint8_t function, std::uint16_t address, std::uint16_t count, bool &valid);

// The identity's parts of the device fields: the version block (input 40963 x33: strings, phases, scale
// word) and the model type (holding 25338: the signed family; none when not read).
void TakeVersionBlock(DeviceState &device, const BlockWords &w);
void TakeModelType(DeviceState &device, std::optional<std::uint16_t> modelType);
// The identity is read when the version block came valid and the model type was answered, valid or
// refused; the fields are then the addressed device's.
bool ModelTypeAnswered(const Modbus &bus, bool valid);
void NoteIdentityRead(DeviceState &device, const Modbus &bus, bool blockValid, bool modelAnswered);
// Reads the identity of the device addressed: 1 on a transport failure, else 0.
int ReadIdentity(Modbus &bus, DeviceState &device);

// Paints a value label's text colour through its colour state (the stale marking reads it).
void PaintBlue(QWidget *label);
void PaintRed(QWidget *label);
// Sets a label's text, keeping its colour.
void SetLabelText(QWidget *label, const QString &text);
// The same for a text a read gives: the label's text from before the first read comes back when the
// device is no longer shown (KeepNotReadLook).
void SetReadText(QWidget *label, const QString &text);

} // namespace hvn
