#include "convert/area_directory.h"

#include "common/color_codes.h"
#include "platform/files/dos_path.h"
#include "platform/run/notices.h"

namespace wm {

namespace {

bool EndsInSeparator(std::string_view path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

}  // namespace

std::optional<std::string> CheckAreaDirectory(std::string_view kind, std::int64_t number,
                                              std::string_view name, const std::string& dir) {
  if (dos::DirectoryExists(dir)) return std::nullopt;
  // Where it was looked for, written as the directory string is (with its
  // closing separator when it has one).
  std::string host = dos::Resolve(dir).host;
  if (!host.empty() && EndsInSeparator(dir) && host.back() != '/') host += '/';
  note::Notice n;
  n.kind = note::Kind::kWarning;
  n.text = std::string(kind) + " " + std::to_string(number) + " (" + StripColorCodes(name) +
           "): its directory " + dir + " is not there (" +
           (host.empty() ? std::string("no place on this machine") : host) + ").";
  n.dosPath = dir;
  n.hostPath = host;
  n.advice = "restore the directory";
  std::string line = n.text;
  note::Raise(std::move(n));
  return line;
}

}  // namespace wm
