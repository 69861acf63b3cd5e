#pragma once
// The user guide: HTTPRoot/Guide/index.html under the data root, each name matched without regard
// to case (the guide ships as "Index.html").

#include <string>

// The guide's path, or "" when there is none.
std::string FindUserGuide(const std::string& root);
