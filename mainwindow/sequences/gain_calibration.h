#pragma once
// The gain calibration of the DC inputs: the channel choice and the low and high points of voltage,
// current and power.
namespace hvn {

class TForm_Main;

int GainSelect(TForm_Main &form);
// code: 1001..1003 (low) or 1005..1007 (high)
int GainCalibrationStep(TForm_Main &form, int code);

} // namespace hvn
