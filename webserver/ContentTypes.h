#pragma once
// Content types by file extension: the registry's HKEY_CLASSES_ROOT "<.ext>" value "Content Type"
// first, then the system's table /etc/mime.types.

#include <string>

// extension includes its dot (".jpg"). FALSE when neither source knows it.
bool LookupContentType(const std::string& extension, std::string& type);
// LookupContentType's answer, kept per extension while the registry store stays unchanged
// (platform/RegistryGeneration.h): the file route asks for every file it serves. The calling
// thread's own cache.
bool CachedContentType(const std::string& extension, std::string& type);
