/*
 * Builds the Japanese messages the platform's errors carry, inserting the file name, the
 * out-of-memory detail or the bad index into fixed text.
 */
#include "platform/Exceptions.h"

namespace dbcs {

EFOpenError::EFOpenError(const std::string& fileName)
    : Exception("ファイル " + fileName + " は開けません") {}

std::string OutOfMemoryMessage(std::string_view detail) {
  std::string message = "メモリが不足しています";
  // An empty detail leaves the bare message, with no trailing colon.
  if (!detail.empty()) message.append(": ").append(detail);
  return message;
}

EOutOfMemory::EOutOfMemory(std::string_view detail) : Exception(OutOfMemoryMessage(detail)) {}

EStringListError::EStringListError(long long index)
    : Exception("リストのインデックスが範囲を超えています (" + std::to_string(index) + ")") {}

}  // namespace dbcs
