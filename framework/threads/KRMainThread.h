#pragma once

// Whether the caller is the main thread (the process's first), which alone may use what is
// marked main thread only.
bool KRIsMainThread();
