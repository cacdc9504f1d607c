#pragma once
// The power limits: the maximum power to every listed device, each scaled by its own multiplier, and
// the maximum apparent power choice.
namespace hvn {

class TForm_Main;

int BroadcastMaxPower(TForm_Main &form);
int SetMaxApparentPower(TForm_Main &form);

} // namespace hvn
