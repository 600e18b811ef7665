// kernel32's file functions on POSIX systems.
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>

#include "platform/win32_decls.h"

namespace {

DWORD ErrorFor(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOTEMPTY:
    case EBUSY:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

DWORD GetFileAttributesA(LPCSTR path) {
  struct stat info {};
  if (path == nullptr || stat(path, &info) != 0) {
    SetLastError(path == nullptr ? ERROR_INVALID_PARAMETER : ErrorFor(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(info.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  // Pipes, devices and sockets are no files the platform's file functions
  // can name; it answers for them as for a bad parameter.
  if (!S_ISREG(info.st_mode)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes;
}

// Moves within one file system, as rename() does: no copying between
// volumes, and an existing target is replaced only when asked and never when
// either name is a folder.
BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags) {
  if (existing == nullptr || target == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  struct stat from {};
  if (lstat(existing, &from) != 0) return Fail(ErrorFor(errno));
  struct stat to {};
  if (lstat(target, &to) == 0) {
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) return Fail(ERROR_ALREADY_EXISTS);
    if (S_ISDIR(from.st_mode) || S_ISDIR(to.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  }
  if (rename(existing, target) != 0) return Fail(ErrorFor(errno));
  SetLastError(0);
  return TRUE;
}
