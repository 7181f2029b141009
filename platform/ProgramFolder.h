#pragma once
// Where the program lives, and the process's working folder.

class QString;

namespace corvantis {

// The folder of the running program file (base/ProgramFolder.h), ending
// with "/"; QCoreApplication's folder where the system cannot tell.
QString ProgramFolderText();

// Makes folder the current working folder. Whether that worked is not
// looked at: relative names then resolve against whatever folder is current.
void SetWorkingFolder(const QString& folder);

// The current working folder, ending with "/".
QString WorkingFolder();

}  // namespace corvantis
