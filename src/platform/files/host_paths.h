// Host paths as the file door takes them apart and follows them.
#pragma once

#include <string>

namespace wm::fs {

// The last component of a host path, and the directory it lies in ("." for
// a bare name).
std::string LastName(const std::string& host);
std::string DirOf(const std::string& host);
std::string JoinHost(const std::string& dir, const std::string& name);

// The file a path ends at once every symbolic link on its last component is
// followed, or "" for a loop; the path itself when it is no link.
std::string FollowLinks(std::string host);

}  // namespace wm::fs
