#pragma once
// The on and off pictures of the switch images (remote switch, PV string switches): one look everywhere.
#include <QPixmap>

namespace hvn {

// A 60 x 20 picture: green "ON" or grey "OFF".
QPixmap SwitchPicture(bool on);

} // namespace hvn
