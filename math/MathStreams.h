#pragma once
#include "math/Quaternionf.h"
#include "math/Vector3f.h"

class cIKROStream;
class cIKRIStream;

// Vectors and quaternions through the typed streams: one float operation per component in
// field order, nothing else (no count, no tag), so the stream's float format applies.
// Each returns the stream for chaining; a failed operation shows in the stream's HasFailed.
cIKROStream& WriteVector3f(cIKROStream& stream, const Vector3f& v);
cIKRIStream& ReadVector3f(cIKRIStream& stream, Vector3f& v);
cIKROStream& WriteQuaternionf(cIKROStream& stream, const Quaternionf& q);
cIKRIStream& ReadQuaternionf(cIKRIStream& stream, Quaternionf& q);
