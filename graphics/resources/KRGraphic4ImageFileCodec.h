#pragma once

struct sKRD3DXImageFileCodec;

namespace nKRGraphic4 {

// The program's image reader and writer (the codec table) as the codecs of the D3DX
// image-file functions: any picture the table recognises by content is read; BMP, JPEG,
// Targa and PNG files are written.
const sKRD3DXImageFileCodec* ImageFileCodec();
// Installs them for the D3DX functions; the surface converter does before file work.
void InstallImageFileCodec();

}  // namespace nKRGraphic4
