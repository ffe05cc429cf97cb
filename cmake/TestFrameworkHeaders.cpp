// The translation unit the test framework's precompiled headers are built with; the test
// programs reuse them.
