#pragma once
// The TrueType hinting engine: the hint context a TrueType font gets when it is opened,
// the size set-up that scales the control values and runs the pre-program, and the glyph
// step that runs a glyph's own instructions over its scaled outline. Font programs are
// outside code: every run is bounded and checked, and a bad program ends with an error
// code, never a crash or a hang.
#include "fonts/scaler/GlyphOutline.h"
#include "fonts/scaler/ScalerFontRecord.h"

#include <cstdint>

namespace nKRScaler {

// Error codes of a program run.
enum : int32_t {
    kHintErrBadOpcode = 0x1101,  // ENDF outside a function, 0x7B, or an undefined opcode
    kHintErrBadTable = 0x1102,   // the instruction table record is not initialised
    kHintErrStack = 0x1103,      // stack underflow or overflow
    kHintErrBadIndex = 0x1104,   // point, contour, zone, function, control value or definition
    kHintErrDivideByZero = 0x1105,
    kHintErrTooManyInstructions = 0x1106,
    kHintErrJump = 0x1107,       // a jump or a skip outside the code being run
    kHintErrCallDepth = 0x1108,
    kHintErrMissingData = 0x1109,  // inline push data beyond the end of the code
    kHintErrOutlineTooLarge = 0x110A,  // coordinates beyond what the engine can move safely
};

struct HintContext;

// Reads cvt, fpgm and prep and runs the font program; allocation failures raise through
// the memory handler. The font program's error (0 when it ran cleanly) goes to
// *fontProgramError when that is given.
HintContext* CreateHintContext(MemoryHandler* handler, InputStream* stream, ScalerFontRecord* font,
                               int32_t* fontProgramError = nullptr);
// Does nothing for the size already set; otherwise scales the control values, clears the
// twilight zone and runs the pre-program. Returns the pre-program's error code or 0.
int32_t SetHintSize(HintContext* context, int32_t xPpem, int32_t yPpem);
// Runs the outline's instructions over its scaled points (and the four phantom points).
// Returns 0 or the run's error code; the points keep the moves made before an error.
int32_t HintGlyph(HintContext* context, GlyphOutline* outline);
void ReleaseHintContext(HintContext* context);

// What the scan converter needs of the graphics state set by the pre-program.
int32_t HintScanControl(const HintContext* context);

}  // namespace nKRScaler
