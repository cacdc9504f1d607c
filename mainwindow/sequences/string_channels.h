#pragma once
// The PV string channels: a string switch toggled, the string current enable of DC inputs 1 and 2, and
// the string-gain test of every channel of every device.
namespace hvn {

class TForm_Main;

int ToggleStringSwitch(TForm_Main &form);
int StrCurrentEnableDC12(TForm_Main &form);
int StringGainTest(TForm_Main &form);

} // namespace hvn
