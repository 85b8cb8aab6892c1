#pragma once

// Choices about the desktop made before the application object exists.
//
// Platform: where the user has not named one (QT_QPA_PLATFORM unset) and an
// X display is named, the program runs on X, also inside a Wayland session
// (through XWayland): only there can it place and centre its windows. Should
// the X display not answer, Wayland is tried next.
//
// Input method: with QT_IM_MODULE unset and XMODIFIERS naming ibus or fcitx
// (fcitx5 speaks the ibus protocol too), the ibus input context is used, so
// that Japanese can be typed into the search box.
void prepareDesktopEnvironment();

// False where the platform does not report where windows stand (Wayland):
// the exit then leaves the stored positions as they are.
bool windowPositionsKnown();
