/*
 * Holds the vocabulary of layout scripts: the number behind each word, which interface belongs to
 * which window class, and which function applies a class's attributes. KRWinScriptFillKeywords
 * loads the tables into a reader's dictionary and fills the class registry on the way, so class
 * lookups find nothing before its first run. Appliers come from two sides, the class table here
 * and KRWinScriptSetApplier, and share one registry keyed by interface id. The dictionary is flat:
 * words of all classes share one namespace, so a new word must be checked against every table.
 */
#include "windows/layout/KRWinKeywords.h"

#include <map>

namespace {

// One script word and the number it stands for. A number is either the id of a property or a plain
// value such as 1 for "yes"; nothing in the entry tells the two apart.
struct sKeyword {
    const char* key;
    uint32_t value;
};

// Words open to all classes. Base properties count from 0x100 and shared words from 0xf000, clear
// of the class blocks between them. "center" is set twice, to 0xf008 here and then to 4 by kText,
// so what a script gets depends on how the dictionary treats a repeated word. "KRWin" is only a
// word here: it has no class step, so KRWinScriptFindInterface does not know its number.
constexpr sKeyword kBase[] = {
    {"clsid", 0xffffffff}, {"iid", 0xfffffffe}, {"yes", 1}, {"true", 1}, {"no", 0}, {"false", 0}, {"on", 1},
    {"off", 0}, {"KRWin", 0xe2ba00ee}, {"id", 0x100}, {"area", 0x101}, {"pos", 0x102}, {"size", 0x103},
    {"fillcolor", 0x104}, {"caption", 0x105}, {"captionres", 0x106}, {"transparent", 0x107},
    // shared keywords
    {"font", 0xf000}, {"bkgcolor", 0xf001}, {"forecolor", 0xf002}, {"notify", 0xf003}, {"gutters", 0xf004},
    {"style", 0xf005}, {"left", 0xf006}, {"right", 0xf007}, {"center", 0xf008}, {"flat", 0xf009},
    {"normal", 0xf00a}, {"sunken", 0xf00b}, {"raised", 0xf00c}, {"fill", 0xf00d}, {"nofill", 0xf00e},
    {"colorfontnormal", 0xf00f}, {"colorfontdisabled", 0xf010}, {"colorfonthilited", 0xf011},
    {"colorfontnormalbkg", 0xf012}, {"colorfontdisabledbkg", 0xf013}, {"colorfonthilitedbkg", 0xf014},
    {"align", 0xf015}, {"image", 0xf016}, {"imagetype", 0xf017}, {"imagerect", 0xf018}, {"outline", 0xf019},
    // comments
    {"comments", 0x108}, {"commentslmd", 0x109}, {"commentsrmd", 0x10a}, {"commentslmu", 0x10b},
    {"commentsrmu", 0x10c}, {"commentsmm", 0x10d}, {"commentsku", 0x10e}, {"commentskd", 0x10f},
    // window flags
    {"winflag_visible", 0xf01a}, {"winflag_enabled", 0xf01b}, {"winflag_moveable", 0xf01c},
    {"winflag_sizeable", 0xf01d}, {"winflag_sortable", 0xf01e}, {"winflag_pbuff", 0xf01f},
    {"winflag_pbufftrans", 0xf020}, {"winflag_pbufferase", 0xf021}, {"winflag_pbuffvid", 0xf022},
    {"winflag_alphablend", 0xf026}, {"winflag_premulalpha", 0xf027}, {"winflag_mousetrans", 0xf023},
    {"winflag_ignoremouse", 0xf024}, {"winflag_acceptfocus", 0xf025}, {"winflag_delayedplot", 0xf028},
    {"winflag_container", 0xf029}, {"winflag_fadeeffects", 0xf02a},
    {"wparam", 0x110},
};

// Has "top" and "bottom" but not "left" and "right", which are already among the shared words as
// 0xf006 and 0xf007.
constexpr sKeyword kFlatRect[] = {
    {"colorleft", 0x200}, {"colortop", 0x201}, {"colorright", 0x202}, {"colorbottom", 0x203}, {"top", 0x204},
    {"bottom", 0x205},    {"all", 0x206},      {"lrb", 0x207},        {"trb", 0x208},
};

// The alignment words are values rather than ids: three times the column plus the row, with left,
// center, right and top, center, bottom each counted from 0. "rightcenter" is 2 * 3 + 1 = 7.
constexpr sKeyword kText[] = {
    {"wrapped", 0x300},     {"opaque", 0x301},     {"defcolor", 0x302},  {"dbgdrawarea", 0x303},
    {"autofit", 0x304},     {"lefttop", 0},        {"leftcenter", 1},    {"leftbottom", 2},
    {"centertop", 3},       {"center", 4},         {"centerbottom", 5},  {"righttop", 6},
    {"rightcenter", 7},     {"rightbottom", 8},    {"textoffsets", 0x305},
};

// The entries are not in id order: the horizontal scroll images have 0x414 and 0x415, the vertical
// ones 0x412 and 0x413. Look through the whole table before taking a new id.
constexpr sKeyword kTextEdit[] = {
    {"editable", 0x400},          {"hscrollbar", 0x401},        {"vscrollbar", 0x402},
    {"caretvisible", 0x403},      {"allowinsert", 0x404},       {"allowundo", 0x405},
    {"singleline", 0x406},        {"caretcolor", 0x407},        {"highlightcolor", 0x408},
    {"maxtext", 0x409},           {"maxglyphs", 0x40a},         {"initvalue", 0x40b},
    {"outlinecolor", 0x40c},      {"overwrite", 0x40d},         {"insertindex", 0x40e},
    {"insertpos", 0x40f},         {"caretperiod", 0x410},       {"maxundo", 0x411},
    {"hscrollimage", 0x414},      {"hscrollimageRect", 0x415},  {"vscrollimage", 0x412},
    {"vscrollimageRect", 0x413},  {"notifyonreturn", 0x416},    {"notifyonchange", 0x417},
    {"notifyonlostfocus", 0x418}, {"enableclipboard", 0x419},   {"passwordmode", 0x41a},
};

// "listelement" stands last but holds 0x502, the number missing between "initselection" and
// "sort".
constexpr sKeyword kListBox[] = {
    {"scrollbargutters", 0x500}, {"initselection", 0x501}, {"sort", 0x503},        {"drop", 0x504},
    {"setlinevisible", 0x505},   {"setlineontop", 0x506},  {"listelement", 0x502},
};

constexpr sKeyword kCombo[] = {
    {"combodownarrowimage", 0x800}, {"combodownarrowrect", 0x801}, {"combodowncolor", 0x802},
    {"buttongutter", 0x803},
};

// Properties and the names of button kinds, such as "checkbox" and "radiobtn", are numbered in one
// run from 0xa00 to 0xa1b without a gap, so a new word continues at 0xa1c.
constexpr sKeyword kButton[] = {
    {"toggle", 0xa00},         {"triggerondown", 0xa01},       {"showcaption", 0xa02},
    {"autosize", 0xa03},       {"wrapcaption", 0xa04},         {"shiftcaption", 0xa05},
    {"tips", 0xa06},           {"tipsdelay", 0xa07},           {"tipstimeout", 0xa08},
    {"label", 0xa09},          {"standard", 0xa0a},            {"standardfixed", 0xa0b},
    {"togglebtn", 0xa0c},      {"togglebtnfixed", 0xa0d},      {"checkbox", 0xa0e},
    {"radiobtn", 0xa0f},       {"tiptext", 0xa10},             {"tipoffsets", 0xa11},
    {"tipres", 0xa12},         {"noimage", 0xa13},             {"standardhilite", 0xa14},
    {"standardhilitefixed", 0xa15}, {"radiocheckall", 0xa16},  {"radio", 0xa17},
    {"tipflag", 0xa18},        {"btnclicksnd", 0xa19},         {"btnupsnd", 0xa1a},
    {"radiocheck", 0xa1b},
};

constexpr sKeyword kImageWindow[] = {{"alpha", 0xb00}, {"transparentbkg", 0xb01}, {"edgeimage", 0xb02}};

// "horizontal" and "vertical" appear again in kScrollbar2 with the same numbers. Change them in
// both places, or the two tables would disagree about one word.
constexpr sKeyword kSlider[] = {
    {"minmaxvalue", 0xc00}, {"direction", 0xc01}, {"horizontal", 0xc02}, {"vertical", 0xc03},
};

constexpr sKeyword kScrollbar[] = {{"pagesize", 0xd00}, {"linesize", 0xd01}, {"linepagecount", 0xd02}};

constexpr sKeyword kLineInput[] = {
    {"filled", 0xe00},          {"outline3d", 0xe01},       {"outline3dex", 0xe02},
    {"colorlt", 0xe03},         {"colorrb", 0xe04},         {"colorltinside", 0xe05},
    {"colorrbinside", 0xe06},   {"fillcolorhilite", 0xe07}, {"fillalphahilite", 0xe08},
    {"caretpos", 0xe09},        {"charlimit", 0xe0a},       {"selection", 0xe0b},
};

// Runs from 0xf00 to 0xf12. These are three-digit ids and do not meet the shared words, which
// begin at 0xf000.
constexpr sKeyword kOptionGroup[] = {
    {"maincaption", 0xf00},          {"itemcaption", 0xf01},            {"drawfill", 0xf02},
    {"labelfont", 0xf03},            {"buttonfont", 0xf04},             {"labelfontcolornormal", 0xf05},
    {"labelfontcolordisabled", 0xf06}, {"buttonfontcolornormal", 0xf07}, {"buttonfontcolorhilited", 0xf08},
    {"buttonfontcolordisabled", 0xf09}, {"captiontextresid", 0xf0a},    {"backimage", 0xf0b},
    {"autofilltype", 0xf0c},         {"option", 0xf0d},                 {"automatic", 0xf0e},
    {"manual", 0xf0f},               {"autofillsize", 0xf10},           {"optionmoveto", 0xf11},
    {"optionsetsize", 0xf12},
};

constexpr sKeyword kSpinner[] = {
    {"digits", 0x1000},        {"autonumber", 0x1001},    {"autonumbercomma", 0x1002},
    {"autonumbercurrency", 0x1003}, {"minmax", 0x1004},   {"stepsize", 0x1005},
    {"coloroutline", 0x1006},  {"coloroutlinel", 0x1007}, {"coloroutlinet", 0x1008},
    {"coloroutliner", 0x1009}, {"coloroutlineb", 0x100a},
};

constexpr sKeyword kOutline[] = {{"colordark", 0x1100}, {"colorlight", 0x1101}, {"node", 0x1102}};

constexpr sKeyword kTextTicker[] = {{"speed", 0x1200}, {"frequency", 0x1201}, {"message", 0x1202}};

// Consecutive ids from 0x1301.
constexpr const char* kFileBrowserNames[] = {
    "defaultpath", "backdir", "dir", "file", "defaultselectiontype", "defaultselectionname",
    "defaultselectionextension", "bynameascending", "bynamedescending", "byextensionascending",
    "byextensiondescending", "filesortprimary", "filesortsecondary", "topascending", "topdescending",
    "bottomascending", "bottomdescending", "directorysort", "icon", "name", "extension", "empty", "unused",
    "default", "column1data", "column2data", "column3data", "filenamefont", "filenameforegroundcolor",
    "filenamebackgroundcolor", "filenameforegroundcolordisabled", "filenamebackgroundcolordisabled",
    "filenameforegroundcolorhilited", "filenamebackgroundcolorhilited", "filenamealignment",
    "fileextensionfont", "fileextensionforegroundcolor", "fileextensionbackgroundcolor",
    "fileextensionforegroundcolordisabled", "fileextensionbackgroundcolordisabled",
    "fileextensionforegroundcolorhilited", "fileextensionbackgroundcolorhilited", "fileextensionalignment",
    "drivenamefont", "drivenameforegroundcolor", "drivenamebackgroundcolor", "drivenameforegroundcolordisabled",
    "drivenamebackgroundcolordisabled", "drivenameforegroundcolorhilited", "drivenamebackgroundcolorhilited",
    "drivenamealignment", "iconcolumnwidth", "extensioncolumnwidth", "rowheight", "linegridenabled",
    "linegridcolor", "columngridenabled", "columngridcolor", "highlightcolorforeground",
    "highlightcolorbackground", "backdirtext", "drivelistsize", "backgroundcolor", "backgroundimage",
    "backgroundtransparent", "filter",
};
// A name's id is this plus its position, so "file", the fourth name, is 0x1304. Inserting or
// removing a name in the middle renumbers all that follow; new ones belong at the end, below the
// tree view's 0x1401.
constexpr uint32_t kFileBrowserFirstId = 0x1301;

constexpr sKeyword kTreeView[] = {
    {"displayroot", 0x1401},        {"displaynodeicons", 0x1402},          {"displaytreelines", 0x1403},
    {"multiselect", 0x1404},        {"icongutter", 0x1405},                {"minmaxboxsize", 0x1406},
    {"roottext", 0x1407},           {"rooticon", 0x1408},                  {"rooticonselected", 0x1409},
    {"rooticonexpanded", 0x140a},   {"rooticonexpandedselected", 0x140b},  {"rootcolorforeground", 0x140c},
    {"rootcolorbackground", 0x140d}, {"rootcolorforegroundhilited", 0x140e}, {"rootcolorbackgroundhilited", 0x140f},
    {"rootfont", 0x1410},           {"rootexpanded", 0x1411},              {"rootselected", 0x1412},
};

// "wingridrow" is 0x1627 and "wingridcol" 0x1626, the reverse of their order in the table.
constexpr sKeyword kGrid[] = {
    {"fontcolor", 0x1601},   {"textalign", 0x1602},    {"textwrapping", 0x1603}, {"olinecolor", 0x1604},
    {"selrule", 0x1605},     {"maxselcount", 0x1606},  {"dcolwidth", 0x1607},    {"drowheight", 0x1608},
    {"enablehdr", 0x1609},   {"colhdrsz", 0x160a},     {"rowhdrsz", 0x160b},     {"fnone", 0x160c},
    {"fedit", 0x160d},       {"fhscroll", 0x160e},     {"fvscroll", 0x160f},     {"fcolheading", 0x1610},
    {"frowheading", 0x1611}, {"fcolgrid", 0x1612},     {"frowgrid", 0x1613},     {"finsmode", 0x1614},
    {"fopqbkgnd", 0x1615},   {"fdoutline", 0x1616},    {"fdgridoutline", 0x1617}, {"fcellwrap", 0x1618},
    {"fallownosel", 0x1619}, {"ffixcolcnt", 0x161a},   {"ffixrowcnt", 0x161b},   {"fdpastlastcol", 0x161c},
    {"fdpastlastrow", 0x161d}, {"fcelloverlap", 0x161e}, {"fdrpdnmenu", 0x161f},  {"fhlcelldata", 0x1620},
    {"fdefault", 0x1621},    {"fall", 0x1622},         {"colgridclr", 0x1623},   {"rowgridclr", 0x1624},
    {"wingridcell", 0x1625}, {"wingridrow", 0x1627},   {"wingridcol", 0x1626},
};

// The last two words repeat the slider's numbers, so registering them a second time leaves their
// meaning unchanged.
constexpr sKeyword kScrollbar2[] = {
    {"orientation", 0x1700},   {"value", 0x1701},          {"minvalue", 0x1702},   {"maxvalue", 0x1703},
    {"visiblerange", 0x1704},  {"pageoverlap", 0x1705},    {"increment", 0x1706},  {"arrowsimage", 0x1707},
    {"containerimage", 0x1708}, {"thumbimage", 0x1709},    {"horizontal", 0xc02},  {"vertical", 0xc03},
};

// The ids start at 0x10000, above the shared block at 0xf000. "tiled" and "edge" are plain values,
// 0 and 2. "moveable" and "sizeable" are separate words from the "winflag_" ones and have their
// own ids.
constexpr sKeyword kFramedWindow[] = {
    {"userdata", 0x10000},      {"blttype", 0x10001},        {"tiled", 0},                {"edge", 2},
    {"divider", 0x10002},       {"bluebar", 0x10003},        {"moveable", 0x10004},       {"sizeable", 0x10005},
    {"defaultkeys", 0x10006},   {"closevisible", 0x10007},   {"gobackvisible", 0x10008},  {"minmaxvisible", 0x10009},
    {"closedisabled", 0x1000a}, {"gobackdisabled", 0x1000b}, {"minmaxdisabled", 0x1000c}, {"titlebar", 0x1000d},
    {"paint", 0x1000e},         {"sidebar", 0x1000f},
};

// The custom window has no properties of its own.
bool ApplyNothing(cIKRWin*, const tKRMarkupAttributeList&, uint32_t) { return true; }

// Everything needed to make one window class known to scripts. The clsid and iid repeat the
// constants of the class itself and must match them: the KRWinCustom row holds 0x478d1e6f and
// 0x678d1e84, as its header declares. A class without words of its own has a null table and a
// count of 0.
struct sClassStep {
    const char* className;
    const char* otherClassName;  // a second name of the same class, or null
    uint32_t clsid;
    const char* interfaceName;
    uint32_t iid;
    const sKeyword* keywords;
    uint32_t keywordCount;
    tKRWinScriptApplier applier;  // null: installed by the control's own library
};

template <size_t N>
constexpr uint32_t CountOf(const sKeyword (&)[N]) {
    // The length comes from the array's type, so a table can grow without its row being touched,
    // and passing a mere pointer does not compile.
    return uint32_t(N);
}

// The class steps in registration order (the base step and the file browser's generated
// names are handled around them).
const sClassStep kClassSteps[] = {
    {"KRWinFlatRect", nullptr, 0xc2afa76e, "IKRWinFlatRect", 0xc2afa76f, kFlatRect, CountOf(kFlatRect), nullptr},
    {"KRWinText", nullptr, 0x592, "IKRWinText", 0x212cdc1f, kText, CountOf(kText), nullptr},
    {"KRWinTextEdit", nullptr, 0x231a1c58, "IKRWinTextEdit", 0x231a1c57, kTextEdit, CountOf(kTextEdit), nullptr},
    {"KRWinListBox", nullptr, 0x598, "IKRWinListBox", 0x4132242b, kListBox, CountOf(kListBox), nullptr},
    {"KRWinCombo", nullptr, 0x59b, "IKRWinCombo", 0x412ce496, kCombo, CountOf(kCombo), nullptr},
    {"KRWinBtn", nullptr, 0x22ecfc47, "IKRWinBtn", 0x8810, kButton, CountOf(kButton), nullptr},
    {"KRWinBMP", nullptr, 0x82fe68c4, "IKRWinBMP", 0xc12cea13, kImageWindow, CountOf(kImageWindow), nullptr},
    {"KRWinSlider", nullptr, 0x21325208, "IKRWinSlider", 0x21325207, kSlider, CountOf(kSlider), nullptr},
    {"KRWinScrollbar", nullptr, 0x61325a2e, "IKRWinScrollbar", 0x61325a2d, kScrollbar, CountOf(kScrollbar), nullptr},
    {"KRWinLineInput", nullptr, 0x21335c5a, "IKRWinLineInput", 0x21335c59, kLineInput, CountOf(kLineInput), nullptr},
    {"KRWinOptGrp", nullptr, 0xa1336cc1, "IKRWinOptGrp", 0xa1336cc0, kOptionGroup, CountOf(kOptionGroup), nullptr},
    {"KRWinSpinner", nullptr, 0x612ce0c4, "IKRWinSpinner", 0x612ce0c3, kSpinner, CountOf(kSpinner), nullptr},
    {"KRWinOutline", nullptr, 0x4303e5b6, "IKRWinOutline", 0xe303e5ae, kOutline, CountOf(kOutline), nullptr},
    {"KRWinTextTicker", nullptr, 0xe32f0b31, "IKRWinTextTicker", 0x032f0b3c, kTextTicker, CountOf(kTextTicker),
     nullptr},
    {"KRWinFileBrowser", nullptr, 0x1aa52ea4, "IKRWinFileBrowser", 0x3aa52e64, nullptr, 0, nullptr},
    {"KRWinTreeView", nullptr, 0x3ae8bae1, "IKRWinTreeView", 0x3ae8bad2, kTreeView, CountOf(kTreeView), nullptr},
    {"KRWinFolders", nullptr, 0x078e8055, "IKRWinFolders", 0xa13351b8, nullptr, 0, nullptr},
    {"KRWinGrid", nullptr, 0xdaa6b9bf, "IKRWinGrid", 0xdaa6b9be, kGrid, CountOf(kGrid), nullptr},
    {"KRWinCustom", nullptr, 0x478d1e6f, "IKRWinCustom", 0x678d1e84, nullptr, 0, &ApplyNothing},
    {"KRWinScrollbar2", nullptr, 0x4b42da5d, "IKRWinScrollbar2", 0x4b42da53, kScrollbar2, CountOf(kScrollbar2),
     nullptr},
    {"TovWinGen", "KRWinGen", 0x4386d516, "IKRWinGen", 0x5386d516, kFramedWindow, CountOf(kFramedWindow), nullptr},
};
// Must equal the clsid in the KRWinFileBrowser row, because RegisterClass recognises by it the
// class whose words are generated.
constexpr uint32_t kFileBrowserClsid = 0x1aa52ea4;

// Both registries live for the whole process; they are used on the main thread only.
std::map<uint32_t, uint32_t>& ClassRegistry() {
    // Made on first use, so a caller running during static initialisation already finds a working
    // map. It is never deleted, so no destructor can pull it away from code that runs at exit.
    static std::map<uint32_t, uint32_t>* const sRegistry = new std::map<uint32_t, uint32_t>;
    return *sRegistry;
}
std::map<uint32_t, tKRWinScriptApplier>& ApplierRegistry() {
    // Built like the class registry. Early creation matters here because a control library may
    // install its applier before the keywords are filled.
    static std::map<uint32_t, tKRWinScriptApplier>* const sRegistry = new std::map<uint32_t, tKRWinScriptApplier>;
    return *sRegistry;
}

void AddAll(cIKRMarkupDictionary* dictionary, const sKeyword* keywords, uint32_t count) {
    // With a count of 0 the table pointer is not touched, which is what lets class steps carry a
    // null one.
    for (uint32_t i = 0; i < count; ++i) dictionary->SetNumber(keywords[i].key, keywords[i].value);
}

// Takes one class into the dictionary and the registries. For the last step, "TovWinGen" and
// "KRWinGen" both become 0x4386d516, "IKRWinGen" becomes 0x5386d516, and the class registry maps
// the first number to the second.
void RegisterClass(cIKRMarkupDictionary* dictionary, const sClassStep& step) {
    dictionary->SetNumber(step.className, step.clsid);
    if (step.otherClassName) dictionary->SetNumber(step.otherClassName, step.clsid);
    dictionary->SetNumber(step.interfaceName, step.iid);
    // A control library may have installed its application already: keep it.
    if (step.applier && !ApplierRegistry().count(step.iid)) ApplierRegistry()[step.iid] = step.applier;
    // Assignment rather than insertion of a new entry: filling a second dictionary writes the same
    // pairs again and leaves the registry as it was.
    ClassRegistry()[step.clsid] = step.iid;
    AddAll(dictionary, step.keywords, step.keywordCount);
    if (step.clsid == kFileBrowserClsid) {
        // The file browser's row has no table, so its words are numbered here as they are added.
        uint32_t id = kFileBrowserFirstId;
        for (const char* name : kFileBrowserNames) dictionary->SetNumber(name, id++);
    }
}

}  // namespace

// May be called once for each dictionary. A null one returns before the registries are touched, so
// such a call does not make the classes known either.
void KRWinScriptFillKeywords(cIKRMarkupDictionary* dictionary) {
    if (!dictionary) return;
    AddAll(dictionary, kBase, CountOf(kBase));
    // The base words go in first and the classes follow in table order, which decides the sequence
    // in which a repeated word such as "center" is set.
    for (const sClassStep& step : kClassSteps) RegisterClass(dictionary, step);
}

// On a miss iid keeps the value it had, so the caller has to look at the result. For the custom
// window, 0x478d1e6f gives 0x678d1e84.
bool KRWinScriptFindInterface(uint32_t clsid, uint32_t& iid) {
    auto found = ClassRegistry().find(clsid);
    if (found == ClassRegistry().end()) return false;
    iid = found->second;
    return true;
}

// The reverse lookup walks the registry, which is keyed the other way round. The map is ordered by
// class id, so if two classes ever shared an interface the lower class id would be answered. On a
// miss clsid is left alone.
bool KRWinScriptFindClass(uint32_t iid, uint32_t& clsid) {
    for (const auto& [classId, interfaceId] : ClassRegistry()) {
        if (interfaceId != iid) continue;
        clsid = classId;
        return true;
    }
    return false;
}

// Null means that no applier is installed for the interface, which is the state of a class step
// with a null applier until a library calls KRWinScriptSetApplier.
tKRWinScriptApplier KRWinScriptFindApplier(uint32_t iid) {
    auto found = ApplierRegistry().find(iid);
    return found == ApplierRegistry().end() ? nullptr : found->second;
}

// The last call for an interface wins. Null erases the entry instead of storing it, because
// RegisterClass takes the mere presence of an entry as an installed applier. A default from the
// class table that was erased this way comes back with the next fill.
void KRWinScriptSetApplier(uint32_t iid, tKRWinScriptApplier applier) {
    if (applier)
        ApplierRegistry()[iid] = applier;
    else
        ApplierRegistry().erase(iid);
}
