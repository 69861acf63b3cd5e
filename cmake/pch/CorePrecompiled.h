// The outside headers most library sources parse, precompiled once per build with clang and shared
// by every library and program that uses Qt Core only. A source still includes what it uses.
#pragma once

#include <QtCore>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
