// Windows built from layout scripts are written back as element lines that read back into
// the same windows: writing, reading the line again and writing once more gives the same line.
#include "controls/tests/LayoutScriptFixture.h"

#include <gtest/gtest.h>

namespace {

using ctrltest::LayoutScriptFixture;

// One row of the table. The script must build at least one window, and only its first window is
// written and compared.
struct sRoundTrip {
    // Also becomes the test's name once everything but letters and digits is removed, so two rows
    // must still differ after that.
    const char* name;
    // Never compared with the output, so it may use spellings the writer does not. Only the two
    // lines the writer produces are compared with each other.
    const char* script;
    // Must match from the first character. The space at its end matters: without it
    // "iid=IKRWinScrollbar" would also accept a line for IKRWinScrollbar2.
    const char* expectBegin;  // the line's identity
};

// Rows pack in values that are easily changed on the way through. Captions and list entries hold
// &amp; and &lt;, which the reader turns into plain characters and the writer must escape again.
// The tree view lists node b before its parent a, and the slider gives its larger bound first. The
// font name main9 is one the fixture registers. Image keys of group 1 get a picture from
// ScriptResources, while {12,34} of the image window belongs to a group it refuses, so that row
// runs without a picture from it.
const sRoundTrip kRoundTrips[] = {
    {"base window", "<LEGACY clsid=KRWin id=7 area=(1,2,30,40) fillcolor=(1,2,3) caption=\"A&amp;B\" "
                    "comments=\"note\" commentsku=\"key\" wparam=\"0x03000001,uint8,7\" "
                    "wparam=\"0x03000002,string,x y\" wparam=\"0x03000003,float32,1.5\" winflag_container=1>",
     "<LEGACY clsid=KRWin iid=IKRWinCustom "},  // no class of its own: a custom window stands in
    {"custom window", "<LEGACY clsid=KRWinCustom pos=(3,4) size=(20,10)>",
     "<LEGACY clsid=KRWinCustom iid=IKRWinCustom "},
    {"flat rectangle", "<LEGACY clsid=KRWinFlatRect size=(20,10) style=all style=nofill colorleft=(10,20,30) "
                       "colorbottom=(1,1,1)>",
     "<LEGACY clsid=KRWinFlatRect iid=IKRWinFlatRect "},
    {"text", "<LEGACY clsid=KRWinText size=(80,20) caption=\"hello\" font=main9 align=center wrapped=yes "
             "opaque=no forecolor=(255,0,0) bkgcolor=(0,0,255) gutters=(2,3) textoffsets=(1,1)>",
     "<LEGACY clsid=KRWinText iid=IKRWinText "},
    {"text edit", "<LEGACY clsid=KRWinTextEdit size=(120,40) editable=1 wrapped=1 vscrollbar=0 "
                  "notifyonreturn=1 colorfontnormal=(1,2,3) caretcolor=(9,9,9) maxtext=200 maxglyphs=50 "
                  "gutters=(3,4) overwrite=yes caretperiod=600 maxundo=12 autofit>",
     "<LEGACY clsid=KRWinTextEdit iid=IKRWinTextEdit "},
    {"list box", "<LEGACY clsid=KRWinListBox size=(100,80) hscrollbar=1 colorfontnormal=(5,6,7) "
                 "highlightcolor=(8,8,8) outlinecolor=(1,1,1)(2,2,2) outline=1 scrollbargutters=(2,0) "
                 "gutters=(1,1) listelement=\"one\" listelement=\"two &amp; three\" initselection=1>",
     "<LEGACY clsid=KRWinListBox iid=IKRWinListBox "},
    {"combo box", "<LEGACY clsid=KRWinCombo size=(120,20) buttongutter=2 gutters=(3,1) colorfontnormal=(1,2,3) "
                  "highlightcolor=(4,5,6) outlinecolor=(7,8,9) combodowncolor=(10,11,12) editable=1 "
                  "listelement=\"red\" listelement=\"green\" initselection=1>",
     "<LEGACY clsid=KRWinCombo iid=IKRWinCombo "},
    {"button", "<LEGACY clsid=KRWinBtn size=(60,20) caption=\"Go\" style=standard toggle=on fill=no "
               "tips=yes tipsdelay=no colorfontnormal=(1,2,3) colorfonthilitedbkg=(9,8,7) gutters=(1,2,3,4) "
               "tiptext=\"Tip &lt;1&gt;\" tipoffsets=(4,5) tipflag=3 align=left btnclicksnd={0,1234}>",
     "<LEGACY clsid=KRWinBtn iid=IKRWinBtn "},
    {"image window", "<LEGACY clsid=KRWinBMP size=(20,20) image={12,34} alpha=128 notify=1 edgeimage=1 "
                     "imagerect=(0,0,5,5)>",
     "<LEGACY clsid=KRWinBMP iid=IKRWinBMP "},
    {"slider", "<LEGACY clsid=KRWinSlider size=(100,16) minmaxvalue=(50,10) direction=horizontal initvalue=20>",
     "<LEGACY clsid=KRWinSlider iid=IKRWinSlider "},
    {"scroll bar", "<LEGACY clsid=KRWinScrollbar size=(16,100) minmaxvalue=(0,90) direction=vertical pagesize=10 "
                   "linesize=2 linepagecount=(5,3) initvalue=30>",
     "<LEGACY clsid=KRWinScrollbar iid=IKRWinScrollbar "},
    {"scroll bar with images", "<LEGACY clsid=KRWinScrollbar2 size=(16,100) orientation=vertical minvalue=0 "
                               "maxvalue=100 visiblerange=10 pageoverlap=2 increment=3 value=40 "
                               "thumbimage={856ddbac,1,2}>",
     "<LEGACY clsid=KRWinScrollbar2 iid=IKRWinScrollbar2 "},
    {"line input", "<LEGACY clsid=KRWinLineInput size=(100,20) font=main9 colorfontnormal=(1,2,3) "
                   "colorlt=(4,5,6) colorrbinside=(7,8,9) fillcolorhilite=(10,10,10) fillalphahilite=255 "
                   "filled=yes style=outline3dex gutters=(1,2,3,4) editable=no charlimit=20>",
     "<LEGACY clsid=KRWinLineInput iid=IKRWinLineInput "},
    {"spinner", "<LEGACY clsid=KRWinSpinner size=(80,20) digits=left outline=yes autonumber=yes "
                "autonumbercurrency=no colorfontnormal=(1,2,3) align=right gutters=(2,2) "
                "coloroutline=(9,9,9) coloroutlineb=(1,1,1) minmax=(0,50) stepsize=5 initvalue=15>",
     "<LEGACY clsid=KRWinSpinner iid=IKRWinSpinner "},
    {"outline", "<LEGACY clsid=KRWinOutline size=(50,50) style=sunken style=fill colordark=(1,2,3) "
                "colorlight=(200,200,200) node=(5,0) node=(40,10) node=(0,30)>",
     "<LEGACY clsid=KRWinOutline iid=IKRWinOutline "},
    {"text ticker", "<LEGACY clsid=KRWinTextTicker size=(200,20) speed=3 frequency=40 font=main9 "
                    "message=\"news\">",
     "<LEGACY clsid=KRWinTextTicker iid=IKRWinTextTicker "},
    {"folders", "<LEGACY clsid=KRWinFolders size=(200,30) listelement=\"One\" listelement=\"Two\">",
     "<LEGACY clsid=KRWinFolders iid=IKRWinFolders "},
    {"framed window", "<LEGACY clsid=KRWinGen size=(200,150) caption=\"Frame\" image={1,5} blttype=edge "
                      "userdata=77 sizeable=1 closevisible=0 titlebar=0 sidebar=1 gutters=(4,5) "
                      "divider=\"(9,40)\" bluebar=\"(10,1,2,30,4)\">",
     "<LEGACY clsid=KRWinGen iid=IKRWinGen "},
    {"option group", "<LEGACY clsid=KRWinOptGrp size=(150,100) caption=\"Pick\" maincaption=1 itemcaption=1 "
                     "drawfill=0 gutters=(3,4) labelfont=main9 buttonfontcolornormal=(1,2,3) "
                     "captiontextresid={1,9} backimage={1,3} "
                     "outlinecolor=(1,1,1)(2,2,2)(3,3,3)(4,4,4) autofilltype=manual "
                     "option=\"11:First:0::\" option=\"12:Second:0:{1,4}:(0,0,16,8)\" "
                     "optionmoveto=\"12:(5,40)\" optionsetsize=\"12:(60,20)\" initselection=12>",
     "<LEGACY clsid=KRWinOptGrp iid=IKRWinOptGrp "},
    {"tree view", "<LEGACY clsid=KRWinTreeView size=(150,200) displayroot=1 displaynodeicons=1 icongutter=3 "
                  "rowheight=18 backgroundcolor=(250,250,250) image=\"open:{1,7}:(0,0,0,0)\" "
                  "roottext=\"All\" rooticon=open rootcolorforeground=(1,2,3) rootexpanded=1 "
                  "node=\"b:Beta:a:last:open:::::(1,1,1):::main9:no:yes\" "
                  "node=\"a:Alpha:Root:first:::::(5,5,5):(6,6,6):(7,7,7):(8,8,8):main9:yes:no\">",
     "<LEGACY clsid=KRWinTreeView iid=IKRWinTreeView "},
    {"grid", "<LEGACY clsid=KRWinGrid size=(300,200) font=main9 fontcolor=(1,2,3) textalign=3 textwrapping=1 "
             "gutters=(1,2,3,4) selrule=1 maxselcount=3 olinecolor=(9,9,9) fdoutline=1 dcolwidth=60 "
             "drowheight=15 enablehdr=1 colhdrsz=18 rowhdrsz=30 fedit=0 fcellwrap=1 colgridclr=(4,4,4) "
             "rowgridclr=(5,5,5) wingridcell=\"0,0,00040000,hello\" wingridcell=\"1,0,00002000,00000001,00000002\" "
             "wingridcell=\"2,1,00041000,styled,main9,00ff0000,00000003,00000006,00000000,40000000\" "
             "wingridcol=\"2,5,80\" wingridrow=\"2,5,30\">",
     "<LEGACY clsid=KRWinGrid iid=IKRWinGrid "},
    {"file browser", "<LEGACY clsid=KRWinFileBrowser size=(400,300) defaultpath=\"Z:\\\" defaultselectiontype=file "
                     "defaultselectionname=\"notes\" defaultselectionextension=\".txt\" "
                     "filesortprimary=byextensiondescending directorysort=bottomascending column1data=name "
                     "column2data=extension column3data=empty filenameforegroundcolor=(1,2,3) "
                     "fileextensionalignment=right drivenamealignment=center iconcolumnwidth=20 rowheight=18 "
                     "linegridenabled=yes linegridcolor=(4,5,6) highlightcolorbackground=(7,8,9) "
                     "backdirtext=\"[up]\" drivelistsize=6 backgroundtransparent=yes outline=no "
                     "filter=\"*.txt:3:{1,2}\" filter=\"*.*:0\">",
     "<LEGACY clsid=KRWinFileBrowser iid=IKRWinFileBrowser "},
};

// Each row runs as its own test, so SetUp gives it a new reader, parent window and set of fonts,
// and nothing built for one row can affect another.
class LayoutRoundTripTest : public LayoutScriptFixture, public ::testing::WithParamInterface<sRoundTrip> {};

// The first pass turns the hand-written script into the writer's own form; the second feeds that
// form back in. Equal lines mean the written form is stable: reading it loses or alters nothing
// the writer puts out. Both windows exist side by side under the same parent, because the fixture
// keeps each parse result until TearDown.
TEST_P(LayoutRoundTripTest, WritingReadingAndWritingAgainGivesTheSameLine) {
    const sRoundTrip& trip = GetParam();
    const std::string first = BuildAndWrite(trip.script);
    // BuildAndWrite returns an empty string for every failure it detects: no parse result, no
    // window, no script holder, or a refused write. The test has to stop here, since on an empty
    // line size() - 3 below would wrap round and substr would throw.
    ASSERT_FALSE(first.empty()) << trip.script;
    // With a start position of 0, rfind can only match at the beginning, so it returns 0 for a
    // true prefix and npos otherwise. This makes it a prefix test that does not search the whole
    // line.
    EXPECT_EQ(first.rfind(trip.expectBegin, 0), 0u) << first;
    // The last three characters are a space, the closing bracket and the newline, so an element
    // line must end in exactly that form.
    EXPECT_EQ(first.substr(first.size() - 3), " >\n") << first;
    // The line goes back in exactly as written, newline included, so the reader has to accept it
    // with no clean-up.
    const std::string second = BuildAndWrite(first);
    // The comparison is of whole strings, so the order of attributes, the number format and the
    // escaping must all repeat, not just the values.
    EXPECT_EQ(first, second);
}

// ValuesIn copies the rows, but their pointers refer to string literals, which live as long as the
// program. A new row in the table becomes a new test with no change here. The lambda gives each
// test a readable suffix in place of an index.
INSTANTIATE_TEST_SUITE_P(EveryClass, LayoutRoundTripTest, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<sRoundTrip>& param) {
                             // GoogleTest allows only letters, digits and underscores in a
                             // parameter name, so the spaces of a row's name have to go: "scroll
                             // bar with images" becomes "scrollbarwithimages".
                             std::string name;
                             // Walks to the terminating zero. The cast to unsigned char is needed
                             // because isalnum is undefined for a negative char value.
                             for (const char* c = param.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             // Must be non-empty and unique within the suite, or GoogleTest stops
                             // when it registers the tests. "scroll bar" gives "scrollbar", so a
                             // new row called "scrollbar" would clash with it.
                             return name;
                         });

}  // namespace
