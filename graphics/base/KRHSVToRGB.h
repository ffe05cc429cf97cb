#pragma once

// Turns a hue in degrees (any value; it is wrapped into 0 to 360, and one that is infinite
// or not a number counts as 0), a saturation and a value into red, green and blue, written
// to rgb[0..2]. Nothing is clamped.
void KRHSVToRGB(float* rgb, float hue, float saturation, float value);
