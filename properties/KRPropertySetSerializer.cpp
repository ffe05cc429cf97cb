/*
 * Passes each read or write on to one of two inner serializers and returns that serializer's
 * answer. A read has to look into the stream to choose, so it takes a word and then rewinds; a
 * write is told the form by its caller.
 */
#include "properties/KRPropertySetSerializer.h"

#include "properties/KRPropertySetIO.h"
#include "framework/files/KRStream.h"
#include "framework/files/KRDBRecord.h"

template <class Binary, class XML>
bool cKRPropertySetFormSerializer<Binary, XML>::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRUnknown::kIID && iid != cIKRPropertySetSerializer::kIID) return false;
    return KRAnswerInterface<cIKRPropertySetSerializer>(this, out);
}

template <class Binary, class XML>
Binary& cKRPropertySetFormSerializer<Binary, XML>::GetBinary() {
    if (!mBinary) mBinary = new Binary;
    return *mBinary;
}

template <class Binary, class XML>
XML& cKRPropertySetFormSerializer<Binary, XML>::GetXML() {
    if (!mXML) mXML = new XML;
    return *mXML;
}

template <class Binary, class XML>
bool cKRPropertySetFormSerializer<Binary, XML>::Read(cIKRIStream* in, cIKRUnknown* set) {
    if (!in) return false;
    cKRAutoRef<cIKRDBRecord> record;
    if (!in->QueryInterface(cIKRDBRecord::kIID, record.ReceiveVoid())) return GetXML().Read(in, set);
    uint32_t first = 0;
    // The rewind lets the chosen reader meet the tag or the document's first characters itself;
    // without it, parsing would begin four bytes in.
    if (!in->ReadUint32(first) || !record->SeekAbsolute(0)) {
        cKRString problem;
        problem.Sprintf("a record of %u bytes has no leading word to tell its form by", unsigned(record->GetSize()));
        KRLogPropertySetProblem("property-set serializer", problem);
        return false;
    }
    // Either tag picks the binary reader, so a binary set of the other kind is not handed to the
    // XML parser.
    const bool binary = first == kKRPropertySetStringTag || first == kKRPropertySetUint32Tag;
    return binary ? GetBinary().Read(in, set) : GetXML().Read(in, set);
}

template <class Binary, class XML>
bool cKRPropertySetFormSerializer<Binary, XML>::Write(cIKROStream* out, cIKRUnknown* set, bool binary) {
    return binary ? GetBinary().Write(out, set, true) : GetXML().Write(out, set, false);
}

// The member bodies exist only in this file, so other files link against these two instantiations.
template class cKRPropertySetFormSerializer<cKRPropertySetStringBinarySerializer, cKRPropertySetStringXMLSerializer>;
template class cKRPropertySetFormSerializer<cKRPropertySetUint32BinarySerializer, cKRPropertySetUint32XMLSerializer>;
