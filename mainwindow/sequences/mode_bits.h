#pragma once
// Mode bits changed in place: the run/stop mode of the three-phase Japanese models and the C87152 test
// mode. The register is read first and only its own bits change.
namespace hvn {

class TForm_Main;

int SetJapan3PRunStMode(TForm_Main &form);
int SetC87152TestMode(TForm_Main &form);

} // namespace hvn
