// Button 9: the file dialog chooses a folder, whose content the program then scans in
// place of the user-data folders.
#include "app/ui/IKPAppFW.h"
#include "app/ui/KPFileDialog.h"
#include "app/ui/KPUIMainMenu.h"
#include "content/NQGameDirectories.h"
#include "controls/IKRWinBMP.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "windows/IKRWinText.h"

#include <string>

bool cKPUIMainMenu::DoCommandChooseFolder() {
    cKRAutoRef<cKPFileDialog> dialog(new cKPFileDialog);
    if (mListFont) dialog->SetFont(mListFont);
    // The chooser opens where the content lives: the user-data folder that holds the
    // folders the program scans, not the root of the first drive.
    cKRString userData;
    if (NQContentDirectoryPath(kNQDirIdUserData, userData)) dialog->SetStartFolder(userData.ToStdString());
    if (dialog->DoModal(this, true) != kFileDialogOK) return false;
    std::string folder;
    if (!dialog->GetSelectedPath(folder)) return false;
    // The chosen folder is what the program shows from now on: the application scans it
    // behind its loading screen and brings back a main menu with its items.
    cKRServiceRef<cIKPAppFW> scan(cIKPAppFW::kServiceID);
    if (scan && scan->RescanFolder(folder.c_str())) return true;
    if (scan)
        cBQDebugMessage(8, __FILE__, __LINE__).Log("KPUIMainMenu", 2, "The folder cannot be scanned: %s\n",
                                                   folder.c_str());
    // Without the application's scan the list is filled again from the items it has.
    if (!UpdateListBox(kKPListAll)) return false;
    ShowDescription("");
    if (mCounter) mCounter->SetText("");
    if (mPicture) mPicture->SetImage(nullptr);
    return true;
}
