// A program that brings its own version record: version 1.2.3.4, a German and an English table.
#include "platform/VersionResource.h"

CORVANTA_VERSION_RECORD({
    .fileVersion = {1, 2, 3, 4},
    .productVersion = {5, 6, 7, 8},
    .fileFlags = 0x2,
    .tables =
        {
            {.language = 0x0407,
             .codePage = 1252,
             .strings = {{"ProductName", "Produkt"}, {"FileDescription", "Probe"}, {"Comments", "deutsch"}}},
            {.language = 0x0409,
             .codePage = 1252,
             .strings = {{"ProductName", "Product"},
                         {"FileDescription", "Probe"},
                         {"originalfilename", "p"}}},
        },
    .tableCount = 2,
})

int main() {
    return 0;
}
