/*
 * Supplies the fixed messages for graphics failures and builds the one for a failed Direct3D call.
 */
#include "app/start/KPGraphicsErrorText.h"

// The result points to a string literal, so it stays valid for the whole run and must not be
// freed.
const char* KPGraphicsErrorText(int32_t code) {
    switch (code) {
        case 0:
            return "The graphics adapter in this system experienced an internal error!\n\nPlease contact your graphics "
                   "adapter manufacturer for technical support.\n\nThe application will now terminate...";
        case 1:
            return "Failed to initialize Direct3D!\n\nPlease make sure DirectX 9 has been installed on this system.\n\n"
                   "The application will now terminate...";
        case 2:
            return "Failed to enumerate any DirectX 9 compatible graphics adapters in this system!\n\nPlease make sure "
                   "you have a DirectX 9 compatible graphics adapter and have installed the latest manufacturer "
                   "provided driver.\n\nThe application will now terminate...";
        // Negative codes and those above 2 also end here, so the result is never null.
        default: return "The application experienced a rendering error!\n\nThe application will now terminate...";
    }
}

// A null description counts as empty, because appending a null pointer to a std::string is
// undefined.
std::string KPDirect3DErrorText(const char* description) {
    return std::string("Direct3D returned an error: ") + (description ? description : "") +
           "!\n\nThe application will now terminate...";
}
