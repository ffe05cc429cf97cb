#pragma once

// Registers the face system's console commands: "faceBlendLimits" always (when the cheat
// system is present), "purgeFaceSystemMemory" and "dumpFaceSystemMemory" only when testing
// cheats are enabled. Each command looks the face system up when it runs and does nothing
// without one.
void NQRegisterFaceCommands();
