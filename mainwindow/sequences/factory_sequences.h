#pragma once
// The factory functions (energy reset, cloud register clear, 2500 W limit, return to default), the grid
// unlock, and the serial number and lifetime energy writes.
#include "mainwindow/sequences/sequence_steps.h"

#include <vector>

namespace hvn {

class TForm_Main;

// The fixed factory sequences, as sent.
std::vector<SequenceStep> EnergyResetSteps();
std::vector<SequenceStep> ClearCloudRegisterSteps();
std::vector<SequenceStep> PowerLimit2500Steps();
std::vector<SequenceStep> ReturnToDefaultSteps();

int EnergyReset(TForm_Main &form);
int ClearCloudRegister(TForm_Main &form);
int PowerLimit2500(TForm_Main &form);
int ReturnToDefault(TForm_Main &form);
int GridUnlock(TForm_Main &form);
int WriteLifeEnergy(TForm_Main &form);
int WriteSerialNumber(TForm_Main &form);

} // namespace hvn
