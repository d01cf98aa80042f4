// The editor's file error: the operation that failed, the file, and the system's error code.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

class FileError : public std::runtime_error {
 public:
  // operation: what was being done ("create", "write", "replace", ...); reason: extra words
  // for failures that are not system errors (systemError 0), such as a path that is too long.
  FileError(std::string operation, std::string path, unsigned long systemError,
            std::string reason = {})
      : std::runtime_error(operation + " " + path),
        operation_(std::move(operation)),
        path_(std::move(path)),
        systemError_(systemError),
        reason_(std::move(reason)) {}

  const std::string& Operation() const { return operation_; }
  const std::string& Path() const { return path_; }
  unsigned long SystemError() const { return systemError_; }
  const std::string& Reason() const { return reason_; }

 private:
  std::string operation_;
  std::string path_;
  unsigned long systemError_;
  std::string reason_;
};
