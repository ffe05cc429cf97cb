/*
 * Writes and reads vectors and quaternions component by component; each reader must keep its
 * writer's order, as the stream carries nothing to tell components apart.
 */
#include "math/MathStreams.h"

#include "framework/files/KRStream.h"

cIKROStream& WriteVector3f(cIKROStream& stream, const Vector3f& v) {
    stream.WriteFloat(v.x);
    stream.WriteFloat(v.y);
    stream.WriteFloat(v.z);
    return stream;
}

cIKRIStream& ReadVector3f(cIKRIStream& stream, Vector3f& v) {
    stream.ReadFloat(v.x);
    stream.ReadFloat(v.y);
    stream.ReadFloat(v.z);
    return stream;
}

// The scalar part w goes last, after x, y and z.
cIKROStream& WriteQuaternionf(cIKROStream& stream, const Quaternionf& q) {
    stream.WriteFloat(q.x);
    stream.WriteFloat(q.y);
    stream.WriteFloat(q.z);
    stream.WriteFloat(q.w);
    return stream;
}

cIKRIStream& ReadQuaternionf(cIKRIStream& stream, Quaternionf& q) {
    stream.ReadFloat(q.x);
    stream.ReadFloat(q.y);
    stream.ReadFloat(q.z);
    stream.ReadFloat(q.w);
    return stream;
}
