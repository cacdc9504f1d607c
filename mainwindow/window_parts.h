#pragma once

namespace hvn {

class TForm_Main;

// Lets every folder that adds to the window (panels, poll items, command entries, layout and design
// hooks, pages) do so; the window's constructor calls it once, after its own controls exist.
void InstallWindowParts(TForm_Main &form);

} // namespace hvn
