#include "platform/Exceptions.h"

namespace dbcs {

EFOpenError::EFOpenError(const std::string& fileName)
    : Exception("ファイル " + fileName + " は開けません") {}

EStringListError::EStringListError(long long index)
    : Exception("リストのインデックスが範囲を超えています (" + std::to_string(index) + ")") {}

}  // namespace dbcs
