#pragma once
// The queued commands that are more than one plain write, each in the file of its concern: factory
// functions, dry-contact test, power limits, protocol switch, mode bits, string channels and the gain
// calibration of the DC inputs.
namespace hvn {

class DryContactTest;
class TForm_Main;

// Registers every sequence with the window's command runner; the dry-contact test, the one that keeps
// state, is owned by the window.
DryContactTest *InstallCommandSequences(TForm_Main &form);

} // namespace hvn
