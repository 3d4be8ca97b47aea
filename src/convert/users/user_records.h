// The user records: USER.LST into USERS.DAT, each user's macros fetched from
// MACRO.LST, under a one-row progress count.
#pragma once

#include "common/directories.h"
#include "convert/run.h"
#include "convert/users/user_layout.h"
#include "convert/users/user_macros.h"

namespace wm {

void ConvertUsers(const Run& run);

// user.lst of the source's data directory, users.dat of the target's.
FilePair UserFiles(const Directories& dirs);

// The target record of one user, from a record that starts all zero.
// `cuts`, when given, receives the number of texts cut to fit.
TgtUserRec BuildUserRecord(const SrcUserRec& source, const SrcMacroRec& macros,
                           int* cuts = nullptr);

}  // namespace wm
