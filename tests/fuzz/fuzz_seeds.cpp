// Writes the malformed-file matrix as the fuzz targets' seed corpus: wave/ and midi/.
#include "malformed_sounds.h"

#include <filesystem>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::filesystem::path out = argv[1];
    const auto write = [&](const char* kind, const std::vector<testing_support::MalformedSound>& cases) {
        // Missing parent folders are made too and an existing one is accepted, so the corpus can
        // be written again in place.
        std::filesystem::create_directories(out / kind);
        // Numbering restarts for each kind, so both folders begin at matrix-0 and a rerun
        // overwrites files of the same names.
        int i = 0;
        for (const auto& c : cases)
            std::ofstream(out / kind / ("matrix-" + std::to_string(i++)), std::ios::binary)
                .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
    };
    write("wave", testing_support::malformedWaves());
    write("midi", testing_support::malformedMidis());
    return 0;
}
