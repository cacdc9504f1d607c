#pragma once
// The protocol switch of the selected device or of every listed one.
namespace hvn {

class TForm_Main;

int SwitchToSunSpec(TForm_Main &form);
int SwitchToNativeProtocol(TForm_Main &form);

} // namespace hvn
