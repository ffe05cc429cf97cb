#pragma once

class cIKRCommandParser;

// Adds the camera-script commands to the parser in their order: the command set "camera"
// (with its sub-command "type"), then "orientation", "zoom", "fov", "clip", "pitch",
// "smoothing", "slope", "wheel", "constrain" and "setparam". Each command takes the
// registry from the parser's command context (which must name a cNQCameraRegistry) and
// holds a reference to it.
void NQAddCameraCommands(cIKRCommandParser* parser);
