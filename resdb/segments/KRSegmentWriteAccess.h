#pragma once
#include "framework/text/KRString.h"
#include "resdb/segments/KRDBSegment.h"

// Packages of the game's and the user's content are registered read only, so a fault
// while browsing can never damage them. Only when the program writes a record into one (a
// save, a deletion) is it reopened for writing.

// True when a package file may be written: an existing file by its attributes (a segment
// reading it holds it and refuses a trial open for writing), a missing one by a trial.
bool KRPackageFileCanBeWritten(const cKRString& path);

// True when the segment is open for writing, or is a package file that may be written.
// Folders answer false: their writability is their files'.
bool KRSegmentCanBeWritten(cIKRDBSegment* segment);

// Makes a segment ready for a write: a packed file that is open only for reading is closed
// and set to open for writing at its next use, when the disk lets it be written. Folders
// and segments open for writing already are left as they are. True when the segment can
// take writes after the call.
bool KRReopenForWrite(cIKRDBSegment* segment);
