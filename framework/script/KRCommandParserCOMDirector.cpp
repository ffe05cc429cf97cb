/*
 * Registers the factories of the command parser and the command file parser under their class ids,
 * then serves one director, created on the first call and never deleted.
 */
#include "framework/script/KRCommandParserCOMDirector.h"

#include "framework/script/KRCommandFileParser.h"
#include "framework/script/KRCommandParser.h"

cKRCommandParserCOMDirector::cKRCommandParserCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cKRCommandParser::kCLSID, cKRCommandParser::Create);
    AddClass(cKRCommandFileParser::kCLSID, cKRCommandFileParser::Create);
}

cKRCommandParserCOMDirector* KRGetCommandParserCOMDirector() {
    static cKRCommandParserCOMDirector* const sDirector = new cKRCommandParserCOMDirector;
    return sDirector;
}
