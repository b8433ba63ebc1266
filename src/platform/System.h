// Program-level services: the program's own path and file-name helpers.
#pragma once

#include <string>

namespace dbcs {

// The executable's path (ParamStr(0)); empty if it cannot be found.
std::string ParamStr0();
// FileName with its extension, dot included, replaced by Ext (no dot added).
std::string ChangeFileExt(const std::string& fileName, const std::string& ext);

}  // namespace dbcs
