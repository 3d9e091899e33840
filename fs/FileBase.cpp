/*
 * Builds m_path from C strings, which drops anything behind a NUL.
 */
#include "fs/FileBase.h"

namespace brask {

CFileBase::~CFileBase() = default;

CFileBase::CFileBase(const char* path) : m_path(path ? path : "") {}

CFileBase::CFileBase(const std::string& path) : m_path(path.c_str()) {}

}  // namespace brask
